"""The neural transcriber beside the converter: basic-pitch, the npm package @spotify/basic-pitch.

Its model (a small CNN) ships inside the package, so nothing is fetched but
npm packages. They are installed once, when missing, into
$TONEWRIGHT_CACHE/accuracy/neural/basic-pitch-<version>/ (outside the clone),
with the pinned versions of PACKAGES; tfjs runs it on its WebAssembly backend
(neural.js). Each recording is resampled to the model's mono 22,050 Hz
(scipy's polyphase filter; the channels averaged, as the Python package's
loader does) and transcribed with the decoder's default thresholds. The notes
are kept per recording, under a name made of the audio's fingerprint and of
neural.js's own, in the version's folder: a rerun on the same recordings costs
nothing, and a new version or a change of thresholds transcribes again.
"""

import hashlib
import json
import math
import os
import shutil
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import corpus
import render

VERSION = "1.0.1"
PACKAGES = [f"@spotify/basic-pitch@{VERSION}", "@tensorflow/tfjs@3.21.0", "@tensorflow/tfjs-backend-wasm@3.21.0"]
MODEL_RATE = 22050
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "neural.js")
MODE = "neural"


def folder():
    return os.path.join(corpus.cache_root(), "accuracy", "neural", f"basic-pitch-{VERSION}")


def install(log=print):
    """The installed package's folder, installing it when missing; raises RuntimeError with the
    reason when it cannot be had."""
    target = folder()
    if os.path.exists(os.path.join(target, "node_modules", "@spotify", "basic-pitch", "model", "model.json")):
        return target
    for tool in ("node", "npm"):
        if shutil.which(tool) is None:
            raise RuntimeError(f"{tool} is missing (run.sh installs nodejs and npm)")
    log(f"Installing basic-pitch {VERSION} into {target} (once)...")
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "package.json"), "w") as f:
        json.dump({"name": "tonewright-accuracy-neural", "private": True}, f)
    process = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", target] + PACKAGES,
                             capture_output=True, text=True)
    if process.returncode != 0:
        raise RuntimeError(f"npm install failed ({process.returncode}): {process.stderr.strip()[-2000:]}")
    return target


def _fingerprint(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()[:20]


def _script_fingerprint():
    with open(SCRIPT, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:8]


def _model_input(wav_path, out_path):
    from scipy.signal import resample_poly

    samples, rate = render.read_wav(wav_path)
    common = math.gcd(MODEL_RATE, rate)
    resampled = resample_poly(samples, MODEL_RATE // common, rate // common)
    resampled.astype("<f4").tofile(out_path)


def _transcribe(installed, recording, notes_path):
    with tempfile.TemporaryDirectory(prefix="tonewright-neural-") as scratch:
        samples_path = os.path.join(scratch, "input.f32")
        _model_input(recording["wav"], samples_path)
        partial = os.path.join(scratch, "notes.json")
        started = time.monotonic()
        process = subprocess.run(["node", SCRIPT, installed, samples_path, partial], capture_output=True, text=True)
        if process.returncode != 0:
            raise RuntimeError(f"basic-pitch failed on {recording['wav']}: {process.stderr.strip()[-2000:]}")
        seconds = time.monotonic() - started
        shutil.move(partial, notes_path + f".{os.getpid()}.tmp")
        os.replace(notes_path + f".{os.getpid()}.tmp", notes_path)
    return seconds


def run_all(recordings, log=print, jobs=2):
    """{recording id: {"notes": [[pitch, start ms, duration ms, velocity]]}}, the seconds spent,
    and how many recordings were transcribed (the others came from the cache)."""
    installed = install(log)
    notes_folder = os.path.join(installed, "notes")
    os.makedirs(notes_folder, exist_ok=True)
    script = _script_fingerprint()
    paths = {r["id"]: os.path.join(notes_folder, f"{_fingerprint(r['wav'])}-{script}.json") for r in recordings}
    missing = [r for r in recordings if not os.path.exists(paths[r["id"]])]
    started = time.monotonic()
    if missing:
        log(f"basic-pitch on {len(missing)} recordings ({len(recordings) - len(missing)} cached)...")
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            list(pool.map(lambda r: _transcribe(installed, r, paths[r["id"]]), missing))
    results = {}
    for recording in recordings:
        with open(paths[recording["id"]]) as f:
            results[recording["id"]] = json.load(f)
    return results, time.monotonic() - started, len(missing)


"""The corpus on disk: scores, recordings and truth of one set, made once and reused.

It lives outside the clone, in $TONEWRIGHT_CACHE/accuracy/<version>/<set>/
(default /var/cache/tonewright for root, ~/.cache/tonewright for others). The
version is CORPUS_VERSION plus a fingerprint of the files that decide what is
generated and of the sound fonts, so a change to a score or to the rendering
makes a new folder instead of mixing old and new recordings. A set's
manifest.json is written last: a folder without it is incomplete and is made
again.
"""

import hashlib
import json
import os
import time
from concurrent.futures import ThreadPoolExecutor

import render
import scores
from music import write_midi
from truth import read_truth

CORPUS_VERSION = 1
HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR_FILES = ["music.py", "patterns.py", "scores.py", "render.py", "truth.py", "corpus.py"]


def cache_root():
    if os.environ.get("TONEWRIGHT_CACHE"):
        return os.environ["TONEWRIGHT_CACHE"]
    if os.geteuid() == 0:
        return "/var/cache/tonewright"
    return os.path.join(os.path.expanduser("~"), ".cache", "tonewright")


def corpus_dir(held_out):
    digest = hashlib.sha256()
    for name in GENERATOR_FILES:
        with open(os.path.join(HERE, name), "rb") as f:
            digest.update(f.read())
    for font, (path, _) in sorted(render.SOUND_FONTS.items()):
        digest.update(f"{font} {os.path.getsize(path) if os.path.exists(path) else -1}".encode())
    version = f"v{CORPUS_VERSION}-{digest.hexdigest()[:10]}"
    return os.path.join(cache_root(), "accuracy", version, "holdout" if held_out else "dev")


def load_or_build(held_out, jobs=2, log=print):
    """The recordings of a set: [{id, piece, font, instrument, description, wav, truth}], sorted by id.

    Returns (recordings, seconds spent rendering; 0 when the corpus was reused)."""
    folder = corpus_dir(held_out)
    manifest_path = os.path.join(folder, "manifest.json")
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            return json.load(f), 0.0

    started = time.monotonic()
    os.makedirs(folder, exist_ok=True)
    fonts = render.HELD_OUT_FONTS if held_out else render.DEVELOPMENT_FONTS
    recordings, work = [], []
    for score in scores.pieces(held_out):
        midi_path = os.path.join(folder, f"{score.name}.mid")
        write_midi(score, midi_path)
        truth_path = os.path.join(folder, f"{score.name}.truth.json")
        truth = read_truth(midi_path)
        truth["description"] = score.description
        with open(truth_path, "w") as f:
            json.dump(truth, f)
        for font in fonts:
            wav_path = os.path.join(folder, f"{score.name}.{font}.wav")
            recordings.append({"id": f"{score.name}.{font}", "piece": score.name, "font": font,
                               "instrument": score.instrument, "description": score.description,
                               "wav": wav_path, "truth": truth_path})
            work.append((midi_path, font, wav_path))

    log(f"Rendering {len(work)} recordings into {folder} (once)...")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for _ in pool.map(lambda item: render.render(*item), work):
            pass
    recordings.sort(key=lambda r: r["id"])
    with open(manifest_path + ".tmp", "w") as f:
        json.dump(recordings, f, indent=1)
    os.replace(manifest_path + ".tmp", manifest_path)
    return recordings, time.monotonic() - started

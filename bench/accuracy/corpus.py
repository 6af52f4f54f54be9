"""The corpus on disk: scores, recordings and truth of one set, rendered once and reused.

Four sets (SETS): the generated development and held-out sets (scores.py) and
the realistic ones, excerpts of human-composed MIDI files (realistic.py). The
held-out sets are rendered with the held-out sound fonts.

It lives outside the clone, in $TONEWRIGHT_CACHE/accuracy/<version>/<set>/
(default /var/cache/tonewright for root, ~/.cache/tonewright for others). The
version is CORPUS_VERSION and a fingerprint of what the recordings are made
from: the bytes of every score's MIDI file, the rendering code and the sound
fonts. A change to a score or to the rendering so makes a new folder instead
of mixing old and new recordings, while a change that leaves the scores alone
reuses them. The scores and the truth are cheap and made on every run; a
recording is rendered only when its file is missing (render() writes it whole
or not at all).
"""

import hashlib
import json
import os
import time
from concurrent.futures import ThreadPoolExecutor

import realistic
import render
import scores
from music import midi_bytes
from truth import read_truth

CORPUS_VERSION = 1

# name -> (folder name, held out, realistic)
SETS = {
    "dev": ("dev", False, False),
    "holdout": ("holdout", True, False),
    "realistic": ("realistic", False, True),
    "realistic-holdout": ("realistic-holdout", True, True),
}
DESCRIPTIONS = {
    "dev": "generated pieces: piano textures, nylon guitar, finger bass, flute, string pad, a trio; "
           "FluidR3_GM and TimGM6mb",
    "holdout": "generated pieces, other patterns and instruments: nocturne, chorale, march, steel guitar, "
               "walking bass, clarinet, violin, a quartet; MuseScore_General and sf_GMbank",
    "realistic": "human-composed excerpts (game music, pianobooster's arrangements, mma band charts), "
                 "drums removed, 43-55 s; FluidR3_GM and TimGM6mb",
    "realistic-holdout": "other human-composed excerpts of the same sources; MuseScore_General and sf_GMbank",
}


def cache_root():
    if os.environ.get("TONEWRIGHT_CACHE"):
        return os.environ["TONEWRIGHT_CACHE"]
    if os.geteuid() == 0:
        return "/var/cache/tonewright"
    return os.path.join(os.path.expanduser("~"), ".cache", "tonewright")


def corpus_dir(set_name, midi_files):
    """The folder of a set whose scores are midi_files ({name: bytes})."""
    digest = hashlib.sha256()
    for name in sorted(midi_files):
        digest.update(name.encode() + b"\0" + midi_files[name])
    with open(render.__file__, "rb") as f:
        digest.update(f.read())
    for font, (path, _) in sorted(render.SOUND_FONTS.items()):
        digest.update(f"{font} {os.path.getsize(path) if os.path.exists(path) else -1}".encode())
    version = f"v{CORPUS_VERSION}-{digest.hexdigest()[:10]}"
    return os.path.join(cache_root(), "accuracy", version, SETS[set_name][0])


def load_or_build(set_name, jobs=2, log=print):
    """The recordings of a set: [{id, piece, font, instrument, description, wav, truth}], sorted by id,
    the corpus folder, and the seconds spent rendering (0 when every recording was there)."""
    _, held_out, is_realistic = SETS[set_name]
    if is_realistic:
        pieces = realistic.pieces(held_out, os.path.join(cache_root(), "accuracy"), log=log)
        midi_files = {piece.name: piece.midi for piece in pieces}
    else:
        pieces = scores.pieces(held_out)
        midi_files = {score.name: midi_bytes(score) for score in pieces}
    folder = corpus_dir(set_name, midi_files)
    os.makedirs(folder, exist_ok=True)
    fonts = render.HELD_OUT_FONTS if held_out else render.DEVELOPMENT_FONTS
    recordings, missing = [], []
    for score in pieces:
        midi_path = os.path.join(folder, f"{score.name}.mid")
        if not os.path.exists(midi_path):  # the folder's name holds a hash of these bytes
            _write_whole(midi_path, midi_files[score.name])
        truth = read_truth(midi_path)
        truth["description"] = score.description
        truth_path = os.path.join(folder, f"{score.name}.truth.json")
        _write_whole(truth_path, json.dumps(truth).encode())
        for font in fonts:
            wav_path = os.path.join(folder, f"{score.name}.{font}.wav")
            recordings.append({"id": f"{score.name}.{font}", "piece": score.name, "font": font,
                               "instrument": score.instrument, "description": score.description,
                               "wav": wav_path, "truth": truth_path})
            if not os.path.exists(wav_path):
                missing.append((midi_path, font, wav_path))

    started = time.monotonic()
    if missing:
        log(f"Rendering {len(missing)} recordings into {folder} (once)...")
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            list(pool.map(lambda item: render.render(*item), missing))
    return sorted(recordings, key=lambda r: r["id"]), folder, time.monotonic() - started if missing else 0.0


def _write_whole(path, data):
    """Through a file of this process's own, so a concurrent run never reads half a file."""
    partial = f"{path}.{os.getpid()}.tmp"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)

"""Renders a MIDI file to a 44.1 kHz WAV recording with fluidsynth and one sound font.

Reverb and chorus are off (-R 0 -C 0): their tails and detuned copies belong to
the room, not to the notes, and the sound fonts do not agree on them. The
synthesiser writes 32-bit floats, so nothing clips whatever the density; the
recording is then scaled to a peak of PEAK_DBFS and stored as 16-bit stereo
PCM, as a mastered take would be. The output is the same, bit for bit, on
every run.
"""

import os
import struct
import subprocess
import wave

import numpy as np

SAMPLE_RATE = 44100
PEAK_DBFS = -3.0
SYNTH_GAIN = 0.5  # fluidsynth's master gain; the level is set by the normalisation anyway

# fluidsynth starts a note at the first 64-sample block after its time: the
# first sound comes 1.6 to 3.2 ms after the score's onset (check_alignment.py
# measures it). The truth's times include the mean.
RENDER_LATENCY_S = 0.0024

# name -> (file, Debian package). The held-out fonts are never used in development.
SOUND_FONTS = {
    "fluidr3": ("/usr/share/sounds/sf2/FluidR3_GM.sf2", "fluid-soundfont-gm"),
    "timgm6mb": ("/usr/share/sounds/sf2/TimGM6mb.sf2", "timgm6mb-soundfont"),
    "musescore": ("/usr/share/sounds/sf3/MuseScore_General.sf3", "musescore-general-soundfont-small"),
    "csound": ("/usr/share/sounds/sf2/sf_GMbank.sf2", "csound-soundfont"),
}
DEVELOPMENT_FONTS = ["fluidr3", "timgm6mb"]
HELD_OUT_FONTS = ["musescore", "csound"]


def render(midi_path, font, wav_path):
    """Writes wav_path (through temporary files of this process, so that a broken or concurrent
    run never leaves or reads half a recording)."""
    raw_path = f"{wav_path}.{os.getpid()}.float.tmp"
    subprocess.run(["fluidsynth", "-q", "-ni", "-R", "0", "-C", "0", "-g", str(SYNTH_GAIN),
                    "-r", str(SAMPLE_RATE), "-O", "float", "-T", "wav", "-F", raw_path,
                    SOUND_FONTS[font][0], midi_path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    samples = read_float_wav(raw_path)
    os.remove(raw_path)
    peak = float(np.abs(samples).max()) or 1.0
    scaled = samples * (10.0 ** (PEAK_DBFS / 20.0) / peak)
    pcm = np.clip(np.round(scaled * 32767.0), -32768, 32767).astype("<i2")
    partial = f"{wav_path}.{os.getpid()}.tmp"
    with wave.open(partial, "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(pcm.tobytes())
    os.replace(partial, wav_path)


def read_float_wav(path):
    """Frames x channels of a WAVE_FORMAT_IEEE_FLOAT file (Python's wave module reads PCM only)."""
    with open(path, "rb") as f:
        data = f.read()
    position, channels = 12, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            _, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if bits != 32:
                raise ValueError(f"{path}: {bits}-bit samples, expected 32-bit floats")
        elif chunk == b"data":
            return np.frombuffer(body, "<f4").reshape(-1, channels).astype(np.float64)
        position += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def read_wav(path):
    """Mono float samples in [-1, 1] and the rate of a 16-bit PCM WAV written by render()."""
    with wave.open(path, "rb") as f:
        frames = np.frombuffer(f.readframes(f.getnframes()), "<i2").reshape(-1, f.getnchannels())
        return frames.mean(axis=1) / 32768.0, f.getframerate()

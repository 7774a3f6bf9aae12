#!/usr/bin/python3
"""Fits a circuit model to a sweep's CSV with scipy, apart from the program.

    fit_check.py MODEL FILE.csv NAME=START ...

The CSV is read by its header: frequency_Hz, abs_Z_ohm, phase_deg and
uncertainty_percent (relative, of |Z|; the 1-sigma of the real and of the
imaginary part is that share of |Z|); lines starting with '#' are comments.
Every element is fitted on a log scale from the start values given, each
residual weighted by its point's sigma. Prints one line per element,
"NAME VALUE SIGMA", with SIGMA from (J^T J)^-1 scaled by the reduced
chi-square, then "chi2r VALUE". Exits with 77 when scipy is missing.
"""
import csv
import math
import sys

try:
    import numpy as np
    from scipy.optimize import least_squares
except ImportError as missing:
    print(f"fit_check: {missing}", file=sys.stderr)
    sys.exit(77)


def parallel(*admittances):
    return 1.0 / sum(admittances)


# Each model's element names, in order, and its impedance at angular frequency w.
MODELS = {
    "r": (["R"], lambda w, p: p[0] + 0j * w),
    "c": (["C"], lambda w, p: 1 / (1j * w * p[0])),
    "l": (["L"], lambda w, p: 1j * w * p[0]),
    "series-rc": (["R", "C"], lambda w, p: p[0] + 1 / (1j * w * p[1])),
    "parallel-rc": (["R", "C"], lambda w, p: parallel(1 / p[0], 1j * w * p[1])),
    "series-rl": (["R", "L"], lambda w, p: p[0] + 1j * w * p[1]),
    "parallel-rl": (["R", "L"], lambda w, p: parallel(1 / p[0], 1 / (1j * w * p[1]))),
    "series-rlc": (["R", "L", "C"], lambda w, p: p[0] + 1j * w * p[1] + 1 / (1j * w * p[2])),
    "parallel-rlc": (
        ["R", "L", "C"],
        lambda w, p: parallel(1 / p[0], 1 / (1j * w * p[1]), 1j * w * p[2]),
    ),
    "capacitor": (["C", "ESR", "ESL"], lambda w, p: 1 / (1j * w * p[0]) + p[1] + 1j * w * p[2]),
    "coil": (["L", "R", "Cp"], lambda w, p: parallel(1 / (p[1] + 1j * w * p[0]), 1j * w * p[2])),
    "loudspeaker": (
        ["Re", "Le", "Res", "Lces", "Cmes"],
        lambda w, p: p[0]
        + 1j * w * p[1]
        + parallel(1 / p[2], 1 / (1j * w * p[3]), 1j * w * p[4]),
    ),
    "lossy-loudspeaker": (
        ["Re", "Le", "Rle", "Res", "Lces", "Cmes"],
        lambda w, p: p[0]
        + parallel(1 / p[2], 1 / (1j * w * p[1]))
        + parallel(1 / p[3], 1 / (1j * w * p[4]), 1j * w * p[5]),
    ),
}


def read_sweep(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    frequency = np.array([float(r["frequency_Hz"]) for r in rows])
    magnitude = np.array([float(r["abs_Z_ohm"]) for r in rows])
    phase = np.radians([float(r["phase_deg"]) for r in rows])
    sigma = magnitude * np.array([float(r["uncertainty_percent"]) for r in rows]) / 100
    return 2 * math.pi * frequency, magnitude * np.exp(1j * phase), sigma


def main(argv):
    if len(argv) < 3 or argv[0] not in MODELS:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    names, impedance = MODELS[argv[0]]
    w, z, sigma = read_sweep(argv[1])
    start = dict(a.split("=", 1) for a in argv[2:])
    q0 = np.log([float(start[n]) for n in names])

    def residuals(q):
        d = (impedance(w, np.exp(q)) - z) / sigma
        return np.concatenate([d.real, d.imag])

    fit = least_squares(residuals, q0, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15,
                        max_nfev=100000)
    chi2 = float(np.sum(fit.fun**2))
    reduced = chi2 / (2 * len(w) - len(names))
    covariance = np.linalg.inv(fit.jac.T @ fit.jac) * reduced
    values = np.exp(fit.x)
    for name, value, variance in zip(names, values, np.diag(covariance)):
        print(f"{name} {value!r} {value * math.sqrt(variance)!r}")
    print(f"chi2r {reduced!r}")
    return 0 if fit.success else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

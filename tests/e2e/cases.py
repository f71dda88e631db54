"""The registry of end-to-end cases. Every test module of this folder marks its cases with @case, and
run.py lists exactly these for CMake to register: a case cannot be defined without running, or be
registered without being defined."""

CASES = {}
# Cases that also run with the client built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZED = set()
# Cases that also run on the stand's Wayland desktop (the same case; the stand's display differs): the
# ones about the window, input, dialogs and notices, the clipboard and a second start.
WAYLAND = set()


def case(function=None, *, sanitized=False, wayland=False):
    def register(f):
        if f.__name__ in CASES:
            raise RuntimeError("two end-to-end cases named %s" % f.__name__)
        CASES[f.__name__] = f
        if sanitized:
            SANITIZED.add(f.__name__)
        if wayland:
            WAYLAND.add(f.__name__)
        return f
    return register(function) if function is not None else register


class ExpectedFailure(Exception):
    """Raised by a case that cannot pass on this machine's engine or toolkit for a known reason, after it
    has checked that exactly that reason holds (the case fails on anything else). run.py reports it as
    an expected failure, not as a pass; on a base without the reason the case runs its real checks."""

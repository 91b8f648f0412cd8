"""The command line the picture scripts share: write the generated text to a file (whole or
not at all), or with --check compare it with the checked-in file and fail on a difference."""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _first_difference(a, b):
    la, lb = a.split('\n'), b.split('\n')
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return i + 1
    return min(len(la), len(lb)) + 1


def emit(text, default_output, description):
    """default_output is relative to the repository root; returns the exit status."""
    script = os.path.relpath(os.path.abspath(sys.argv[0]), ROOT)
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument('output', nargs='?', default=os.path.join(ROOT, default_output),
                        help='file to write or check (default: %s)' % default_output)
    parser.add_argument('--check', action='store_true',
                        help='write nothing; fail when the file differs from what this makes')
    args = parser.parse_args()
    path = args.output
    if args.check:
        try:
            with open(path, encoding='utf-8', newline='') as f:
                old = f.read()
        except OSError as e:
            print('%s: cannot read (%s); run %s' % (path, e.strerror, script), file=sys.stderr)
            return 1
        if old != text:
            print('%s differs from what %s makes (first at line %d); run %s and commit the result'
                  % (path, script, _first_difference(old, text), script), file=sys.stderr)
            return 1
        return 0
    tmp = path + '.tmp'
    try:
        with open(tmp, 'w', encoding='utf-8', newline='') as f:
            f.write(text)
        os.replace(tmp, path)
    except OSError as e:
        print('%s: cannot write (%s)' % (path, e.strerror), file=sys.stderr)
        try:
            os.remove(tmp)
        except OSError:
            pass
        return 1
    return 0

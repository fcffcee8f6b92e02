#!/usr/bin/env python3
# The app folders' include graph: every include of a folder added later in
# Scripts/App/CMakeLists.txt than the including file's own (tests aside), and every circle between
# folders. Exits 1 when there is either.
import collections
import os
import re
import sys

def check(root):
    order = re.findall(r'^add_subdirectory\((\w+)\)', open(os.path.join(root, 'CMakeLists.txt')).read(), re.M)
    edges = collections.defaultdict(set)
    problems = []
    for folder in order:
        for path, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d != 'Tests']
            for name in files:
                if not name.endswith(('.h', '.cpp')):
                    continue
                text = open(os.path.join(path, name), encoding='utf-8').read()
                for target in re.findall(r'#include "Scripts/App/(\w+)/', text):
                    if target == folder or target not in order:
                        continue
                    edges[folder].add(target)
                    if order.index(target) > order.index(folder):
                        problems.append('upward include: %s includes %s' % (os.path.relpath(os.path.join(path, name), root), target))

    state = {}
    def visit(folder, trail):
        state[folder] = 1
        for target in sorted(edges[folder]):
            if state.get(target) == 1:
                problems.append('circle: ' + ' -> '.join(trail[trail.index(target):] + [folder, target]) if target in trail else 'circle: %s -> %s' % (folder, target))
            elif target not in state:
                visit(target, trail + [folder])
        state[folder] = 2
    for folder in order:
        if folder not in state:
            visit(folder, [])
    return problems


def self_test():
    # A tree where B's file includes C (added after it) and C's includes B: both are reported.
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        open(os.path.join(root, 'CMakeLists.txt'), 'w').write('add_subdirectory(A)\nadd_subdirectory(B)\nadd_subdirectory(C)\n')
        for folder, text in (('A', ''), ('B', '#include "Scripts/App/C/c.h"\n#include "Scripts/App/A/a.h"\n'), ('C', '#include "Scripts/App/B/b.h"\n')):
            os.makedirs(os.path.join(root, folder, 'Tests'))
            open(os.path.join(root, folder, folder.lower() + '.cpp'), 'w').write(text)
            # Tests may include anything.
            open(os.path.join(root, folder, 'Tests', 't.cpp'), 'w').write('#include "Scripts/App/C/c.h"\n')
        found = check(root)
        expected = ['upward include: B/b.cpp includes C', 'circle: B -> C -> B']
        if found != expected:
            print('self-test: expected %r, found %r' % (expected, found))
            return 1
    print('self-test: the upward include and the circle are found')
    return 0


if __name__ == '__main__':
    if sys.argv[1:] == ['--self-test']:
        sys.exit(self_test())
    problems = check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Scripts', 'App'))
    for line in problems:
        print(line)
    sys.exit(1 if problems else 0)

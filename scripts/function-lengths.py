#!/usr/bin/env python3
"""The longest functions of src/, and every one over the limit.

    scripts/function-lengths.py [SOURCE_DIR] [--limit N] [--top N]

A function's length is the number of lines from the line of its opening
brace to the line of its closing brace.  Functions are found by matching
braces in the source with comments, strings and character literals taken
out: a brace block at namespace or class level whose heading ends with a
parameter list (a definition, a lambda given to a variable) is a function,
one whose heading names a namespace, class, struct, union or enum is a
scope, anything else (an initialiser) is data.  Exits with status 1 when a
function is longer than the limit (60 lines unless told).
"""
import argparse
import pathlib
import re
import sys

SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b|extern\s*"C"')
NAME = re.compile(r'([~\w:]+|operator\s*\S+)\s*\($')
# A constructor's heading up to its member initialisers ("X::X(int a) : a_(a)").
CONSTRUCTOR = re.compile(r'^(.*?\))\s*(noexcept\s*)?:(?!:)')


def code_only(text):
    """The text with comments, strings and character literals blanked out
    (newlines kept, so that line numbers hold)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                         r"'(?:\\.|[^'\\\n])*'", re.S)
    return pattern.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def function_name(heading):
    """The name before the parameter list of a heading, or a lambda's mark."""
    depth = 0
    for i in range(len(heading) - 1, -1, -1):
        if heading[i] == ')':
            depth += 1
        elif heading[i] == '(':
            depth -= 1
            if depth == 0:
                found = NAME.search(heading[:i + 1])
                if found and '[' not in heading[found.end():i]:
                    return found.group(1)
                return 'lambda'
    return 'lambda'


def functions(path):
    """(first line, length, name) of every function defined in the file."""
    text = code_only(path.read_text(errors='replace'))
    stack = []           # 'scope', 'data', or (first line, name) for a function
    heading_start = 0
    line = 1
    for i, ch in enumerate(text):
        if ch == '\n':
            line += 1
        elif ch == '{':
            inside_function = any(isinstance(s, tuple) for s in stack)
            heading = ' '.join(text[heading_start:i].split())
            constructor = CONSTRUCTOR.match(heading)
            if inside_function:
                stack.append('block')
            elif constructor and not heading.endswith(('}', ')')):
                stack.append('initialiser')  # a member's braced initialiser
                continue
            elif constructor:
                stack.append((line, function_name(constructor.group(1))))
            elif SCOPE.search(heading) and not heading.endswith(')'):
                stack.append('scope')
            elif heading.endswith((')', 'const', 'override', 'noexcept', 'mutable', 'final')) or \
                    re.search(r'\)\s*(->\s*[\w:<>,\s*&]+)?$', heading):
                stack.append((line, function_name(heading.split('=')[-1] if '[' in heading else heading)))
            else:
                stack.append('data')
            heading_start = i + 1
        elif ch == '}':
            top = stack.pop() if stack else 'scope'
            if isinstance(top, tuple):
                yield top[0], line - top[0] + 1, top[1]
            if top != 'initialiser':
                heading_start = i + 1
        elif ch == ';' and not any(isinstance(s, tuple) for s in stack):
            heading_start = i + 1
        elif ch == ':' and not any(isinstance(s, tuple) for s in stack) and \
                re.search(r'\b(public|private|protected)\s*$', text[heading_start:i]):
            heading_start = i + 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('root', nargs='?', default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument('--limit', type=int, default=60)
    parser.add_argument('--top', type=int, default=5)
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    found = []
    for path in sorted((root / 'src').rglob('*')):
        if path.suffix in ('.cpp', '.h'):
            for first, length, name in functions(path):
                found.append((length, f'{path.relative_to(root)}:{first}', name))
    found.sort(key=lambda f: (-f[0], f[1]))
    print(f'longest functions of src/ ({len(found)} functions):')
    for length, where, name in found[:args.top]:
        print(f'  {length:4} lines  {where}  {name}')
    over = [f for f in found if f[0] > args.limit]
    if over:
        print(f'\nFunctions over {args.limit} lines:', file=sys.stderr)
        for length, where, name in over:
            print(f'  {where}: {name} has {length} lines', file=sys.stderr)
        return 1
    print(f'function-lengths: none over {args.limit} lines')
    return 0


if __name__ == '__main__':
    sys.exit(main())

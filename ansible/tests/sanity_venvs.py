"""Makes, without a network, the virtual environments that ansible-test
sanity would otherwise fill with pip from the internet.

ansible-test keeps one environment per sanity test below
~/.ansible/test/venv/<label>/<python version>/<hash of its pip commands>/ and
takes one that holds marker.txt as made (ansible_test's
create_sanity_virtualenv). Each is made here at that path with Debian's
packages visible (--system-site-packages) and no pip, so that the tests run
with Debian's pylint, voluptuous, pycodestyle and yamllint.

Usage: sanity_venvs.py PYTHON_VERSION TEST...   (HOME is where they go)
"""

import json
import os
import subprocess
import sys

# Debian's ansible-core keeps ansible_test beside the modules of ansible.
from ansible_test._internal.commands.sanity import hash_pip_commands
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import collect_requirements


def environment_path(python, test):
    """The path ansible-test names for the environment of one sanity test;
    the import test asks for its plugin and module environments minimized."""
    minimize = test.startswith('import.')
    commands = collect_requirements(python=python, controller=True, virtualenv=False,
                                    command=None, ansible=False, cryptography=False,
                                    coverage=False, minimize=minimize, sanity=test)
    label = 'sanity.%s' % test if commands else 'sanity'
    return os.path.join(os.path.expanduser('~/.ansible/test/venv'), label, python.version,
                        hash_pip_commands(commands))


def make_environment(path, python):
    if os.path.exists(os.path.join(path, 'marker.txt')):
        return
    subprocess.run([python.path, '-m', 'venv', '--system-site-packages', '--without-pip', path],
                   check=True)
    with open(os.path.join(path, 'meta.install.json'), 'w', encoding='utf-8') as meta:
        json.dump([], meta)
    # Whether PyYAML has libyaml: Debian's python3-yaml has it.
    with open(os.path.join(path, 'meta.yaml.json'), 'w', encoding='utf-8') as meta:
        json.dump(True, meta)
    open(os.path.join(path, 'marker.txt'), 'w', encoding='utf-8').close()


def main():
    version, tests = sys.argv[1], sys.argv[2:]
    python = NativePythonConfig(version=version, path='/usr/bin/python%s' % version)
    for test in tests:
        make_environment(environment_path(python, test), python)


if __name__ == '__main__':
    main()

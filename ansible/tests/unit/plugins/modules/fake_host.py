# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)
"""A managed host for the modules' unit tests: it answers kxlabels --json,
kxformatlpr --dry-run --json and kxformatlpr's runs from a small state, and
records every command. Widths are taken as made (a roll-label model's
rule), except those in `refuse`, which the dry run refuses as the tool
does; a run of a name in `fail` ends with status 255 and changes nothing.
`planted` are further formats, as kxlabels reports them, such as a name
that is not UTF-8; a delete by spec id takes any format of the func file,
and is refused as the tool refuses it. Any other command is kxprintset's."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

import pytest
from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.kelvox.labels.plugins.module_utils import kxformatlpr
from ansible_collections.kelvox.labels.plugins.modules import label_formats

TOOL = '/opt/kelvox/lr310/bin/kxformatlpr_lr310'
KXLABELS = '/usr/sbin/kxlabels'


class Exit(Exception):
    """exit_json or fail_json, with the result."""

    def __init__(self, result, failed):
        super(Exit, self).__init__(result)
        self.result = result
        self.failed = failed


def spec_id(width, height, clock='00000'):
    return ('KxL_R%05d%05d' % (width, height)).ljust(20, '_') + clock


class Host:
    def __init__(self, formats=(), refuse=(), fail=(), planted=()):
        self.formats = dict((name, (w, h)) for name, w, h in formats)
        self.planted = list(planted)
        self.refuse = set(refuse)
        self.fail = set(fail)
        self.settings = {'copy': 1, 'media': '29X1'}
        self.commands = []

    def format_(self, name):
        width, height = self.formats[name]
        return {'name': name, 'spec_id': spec_id(width, height), 'tape': 'kxRoll',
                'width_mm': width, 'height_mm': height,
                'width_requests': {'min': width, 'max': width},
                'files': {'func': True, 'paperinf': True, 'imaging_area': True, 'ppd': None},
                'selected': False}

    def report(self):
        return {'version': 1, 'model': 'lr310', 'printer': 'roll', 'ppd_used': False,
                'formats': [self.format_(name) for name in sorted(self.formats)] + self.planted,
                'settings': dict(self.settings), 'disagreements': []}

    @staticmethod
    def switches(args):
        return dict(zip(args[0::2], args[1::2]))

    def by_spec_id(self, spec_id_):
        """The format of the func file with that spec id, or the tool's
        refusal (status 255, its message)."""
        in_func = [f for f in self.report()['formats'] if f['files']['func']]
        found = [f for f in in_func if f['spec_id'] == spec_id_]
        if not found:
            return None, 'kxformatlpr_lr310: --delete-spec-id %s: no custom label format ' \
                'has this spec id\n' % spec_id_
        # The same bytes: the text and, for a name that is not UTF-8, its hex.
        same = [f for f in in_func if (f['name'], f.get('name_hex')) ==
                (found[0]['name'], found[0].get('name_hex'))]
        twins = [f for f in same if f is not found[0]]
        if twins:
            return None, 'kxformatlpr_lr310: --delete-spec-id %s: format %s has the same ' \
                'name, so a delete by that name could take it\n' % (spec_id_, twins[0]['spec_id'])
        return found[0], ''

    def dry_run(self, args):
        pairs = self.switches(args)
        if '--delete-spec-id' in pairs:
            found, err = self.by_spec_id(pairs['--delete-spec-id'])
            if found is None:
                return None, err
            pairs = {'-d': found['name']}
        if '-d' in pairs:
            return {'version': 1, 'outcome': 'done', 'status': 0, 'stdout': '', 'made': None,
                    'spec_id': None, 'files': {}}, ''
        name, width, height = pairs['-n'], int(pairs['-w']), int(pairs['-h'])
        if name in self.refuse:
            return {'version': 1, 'outcome': 'usage', 'status': 0, 'made': None,
                    'stdout': 'LPRng Paper Size Tool usage listing\n', 'files': None}, \
                'kxformatlpr_lr310: -w %d: no such width\n' % width
        return {'version': 1, 'outcome': 'done', 'status': 0, 'stdout': '',
                'made': {'width_mm': width, 'height_mm': height, 'tape': 'kxRoll'},
                'spec_id': spec_id(width, height, '?????'),
                'files': {'func': {'would_change': True}}}, ''

    def set(self, pairs):
        for option, value in pairs.items():
            option = option.lstrip('-')
            if option != 'P':
                numeric = isinstance(self.settings[option], int)
                self.settings[option] = int(value) if numeric else value
        return 0, '', ''

    def run(self, args):
        pairs = self.switches(args)
        if '--delete-spec-id' in pairs:
            found, err = self.by_spec_id(pairs['--delete-spec-id'])
            if found is None:
                return 255, '', err
            if found in self.planted:
                self.planted.remove(found)
                return 0, '', ''
            pairs = {'-d': found['name']}
        if '-n' not in pairs and '-d' not in pairs:
            return self.set(pairs)
        name = pairs.get('-n', pairs.get('-d'))
        if name in self.fail:
            return 255, '', 'kxformatlpr_lr310: %s: No space left on device\n' % name
        if '-d' in pairs:
            del self.formats[name]
        else:
            self.formats[name] = (int(pairs['-w']), int(pairs['-h']))
        return 0, '', ''

    def run_command(self, args, **_kwargs):
        self.commands.append(list(args))
        if args[0] == KXLABELS:
            return 0, json.dumps(self.report()), ''
        if args[1:3] == ['--dry-run', '--json']:
            plan, err = self.dry_run(args[3:])
            if plan is None:
                return 255, '', err
            return plan['status'], json.dumps(plan), err
        return self.run(args[1:])

    def runs(self):
        """The commands that change the host."""
        return [c for c in self.commands if c[0] == TOOL and c[1] != '--dry-run']

    def dry_runs(self):
        return [c for c in self.commands if c[0] == TOOL and c[1] == '--dry-run']


def run_module(monkeypatch, main, host, check_mode=False, diff=False, **params):
    """Runs a module's main() against the host: its result, and whether it
    failed."""
    params.update(_ansible_check_mode=check_mode, _ansible_diff=diff)
    monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': params})))
    monkeypatch.setattr(basic, '_ANSIBLE_PROFILE', 'legacy', raising=False)

    def finish(failed):
        def exit_(_module, **result):
            raise Exit(result, failed)
        return exit_

    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', finish(False))
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', finish(True))
    monkeypatch.setattr(basic.AnsibleModule, 'run_command',
                        lambda _module, args, **kwargs: host.run_command(args, **kwargs))
    # The format modules start the tools through run_tool too.
    monkeypatch.setattr(kxformatlpr, 'run_tool', host.run_command)
    monkeypatch.setattr(label_formats, 'run_tool', host.run_command)
    monkeypatch.setattr(basic.AnsibleModule, 'get_bin_path',
                        lambda _module, name, **_kwargs: KXLABELS if name == 'kxlabels' else TOOL)
    with pytest.raises(Exit) as finished:
        main()
    return finished.value.result, finished.value.failed

# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.kelvox.labels.plugins.modules import label_format, print_settings
from ansible_collections.kelvox.labels.tests.unit.plugins.modules.fake_host import (
    KXLABELS, TOOL, Host, run_module)


class HostWhoseReportFailsAfterTheRun(Host):
    """kxlabels answers the first read, and fails every later one."""

    def run_command(self, args, **kwargs):
        if args[0] == KXLABELS and any(c[0] == KXLABELS for c in self.commands):
            self.commands.append(list(args))
            return 1, '', 'kxlabels: /opt/kelvox/lr310/bin/inf/kxlr310func: Permission denied\n'
        return Host.run_command(self, args, **kwargs)


# After a run, a task whose second read fails says the host changed exactly
# when the run ended with status 0.
@pytest.mark.parametrize('main, params, fail, status', [
    (print_settings.main, dict(model='lr310', settings={'copy': 2}), (), 0),
    (label_format.main, dict(model='lr310', printer='roll', name='A', width=30, height=20), (), 0),
    (label_format.main, dict(model='lr310', printer='roll', name='A', width=30, height=20),
     ('A',), 255),
])
def test_a_report_that_fails_after_the_run_says_whether_it_changed(
        monkeypatch, main, params, fail, status):
    host = HostWhoseReportFailsAfterTheRun(fail=fail)
    result, failed = run_module(monkeypatch, main, host, **params)
    assert failed
    assert result['changed'] is (status == 0)
    assert result['msg'] == ('%s ended with status %d; then kxlabels failed: kxlabels: '
                             '/opt/kelvox/lr310/bin/inf/kxlr310func: Permission denied'
                             % (TOOL, status))

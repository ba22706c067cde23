# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.kelvox.labels.plugins.modules import print_settings
from ansible_collections.kelvox.labels.tests.unit.plugins.modules.fake_host import (
    Host, run_module)


@pytest.mark.parametrize('current, wanted, same', [
    (1, '1', True), (1, '01', True), (1, '2', False), (1, 'x', False),
    ('ON', 'ON', True), ('ON', 'on', False), (None, '1', False),
])
def test_same(current, wanted, same):
    assert print_settings.same(current, wanted) is same


@pytest.mark.parametrize('check_mode', [False, True])
def test_the_diff_shows_values_as_kxlabels_reports_them(monkeypatch, check_mode):
    result, failed = run_module(monkeypatch, print_settings.main, Host(), check_mode=check_mode,
                                diff=True, model='lr310', settings={'copy': 2, 'media': '29X1'})
    assert not failed
    assert result['diff'] == {'before': {'copy': 1}, 'after': {'copy': 2}}
    assert result['changed_settings'] == {'copy': '2'}

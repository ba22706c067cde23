# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.kelvox.labels.plugins.modules import label_formats
from ansible_collections.kelvox.labels.tests.unit.plugins.modules.fake_host import (
    Host, run_module)


def push(monkeypatch, host, formats, **params):
    params.setdefault('exclusive', False)
    return run_module(monkeypatch, label_formats.main, host, model='lr310', printer='roll',
                      formats=[dict(name=n, width=w, height=h) for n, w, h in formats], **params)


SITE = [('Parcel', 62, 100), ('Address', 62, 29), ('Tiny', 29, 20)]


def test_a_host_as_asked_is_read_once_and_asked_nothing_more(monkeypatch):
    host = Host(formats=SITE)
    result, failed = push(monkeypatch, host, SITE)
    assert not failed and not result['changed']
    assert host.commands == [['/usr/sbin/kxlabels', '--json', '--', 'lr310', 'roll']]


def test_only_what_differs_is_dry_run_and_run(monkeypatch):
    host = Host(formats=[('Parcel', 62, 100), ('Address', 62, 30)])
    result, failed = push(monkeypatch, host, SITE)
    assert not failed and result['changed']
    assert result['added'] == ['Tiny'] and result['replaced'] == ['Address']
    assert sorted(c[-5] for c in host.dry_runs()) == ['Address', 'Tiny']
    assert [c[4] for c in host.runs()] == ['Address', 'Tiny']
    # One read before, one after.
    assert sum(c[0] == '/usr/sbin/kxlabels' for c in host.commands) == 2


def test_a_refused_format_fails_before_anything_runs(monkeypatch):
    host = Host(formats=[('Stray', 10, 10)], refuse={'Address', 'Tiny'})
    result, failed = push(monkeypatch, host, SITE, exclusive=True)
    assert failed and not result['changed']
    assert host.runs() == []
    assert result['msg'] == ('format "Address": kxformatlpr_lr310: -w 62: no such width; '
                             'format "Tiny": kxformatlpr_lr310: -w 29: no such width')
    assert 'usage listing' not in str(result) and 'rc' not in result
    assert result['outcome'] == 'usage'


@pytest.mark.parametrize('check_mode', [False, True])
def test_exclusive_deletes_the_others_and_the_diff_shows_each(monkeypatch, check_mode):
    host = Host(formats=[('Parcel', 62, 100), ('Stray', 10, 10)])
    result, failed = push(monkeypatch, host, SITE[:2], exclusive=True, check_mode=check_mode,
                          diff=True)
    assert not failed and result['changed']
    assert result['deleted'] == ['Stray'] and result['added'] == ['Address']
    assert set(host.formats) == ({'Parcel', 'Stray'} if check_mode else {'Parcel', 'Address'})
    before, after = result['diff']['before']['formats'], result['diff']['after']['formats']
    assert set(before) == {'Parcel', 'Stray'} and set(after) == {'Parcel', 'Address'}
    # The same fields in check mode as after a run.
    assert after['Address'] == {'state': 'present', 'name': 'Address', 'tape': 'kxRoll',
                                'width_mm': 62, 'height_mm': 29,
                                'files': {'func': True, 'paperinf': True,
                                          'imaging_area': True, 'ppd': None}}


def test_without_exclusive_other_formats_stay(monkeypatch):
    host = Host(formats=[('Stray', 10, 10)])
    result, failed = push(monkeypatch, host, SITE)
    assert not failed and result['deleted'] == [] and 'Stray' in host.formats


def test_a_run_that_fails_part_way_says_what_changed(monkeypatch):
    formats = [('F%d' % i, 62, 10 + i) for i in range(10)]
    host = Host(fail={'F4'})
    result, failed = push(monkeypatch, host, formats)
    assert failed and result['changed']
    assert result['added'] == ['F0', 'F1', 'F2', 'F3']
    assert result['not_changed'] == ['F4', 'F5', 'F6', 'F7', 'F8', 'F9']
    assert result['failed_format'] == 'F4' and result['rc'] == 255
    assert 'No space left on device' in result['msg']
    assert len(host.runs()) == 5


def test_a_name_given_twice_fails(monkeypatch):
    host = Host()
    result, failed = push(monkeypatch, host, [('A', 62, 10), ('A', 62, 20)])
    assert failed and 'given twice' in result['msg'] and host.commands == []


def planted(name, spec_id_, func=True, name_hex=None):
    """A format as kxlabels reports one that another user wrote into the files."""
    format_ = {'name': name, 'spec_id': spec_id_, 'tape': 'kxRoll', 'width_mm': 62,
               'height_mm': 100, 'width_requests': None,
               'files': {'func': func, 'paperinf': True, 'imaging_area': True, 'ppd': None},
               'selected': False}
    if name_hex:
        format_.update(name_hex=name_hex, name_text=name.encode('latin-1').decode('ascii', 'backslashreplace'))
    return format_


def test_exclusive_deletes_by_spec_id_never_the_format_a_name_reads_like(monkeypatch):
    # The administrator's UTF-8 "Élan", a planted "\xc9lan" that kxlabels
    # shows as the same text, and a format that only the paperinf and
    # ImagingArea files hold.
    twin = planted(u'\u00c9lan', 'KxL_R0006200100_______AAAAA', name_hex='c96c616e')
    orphan = planted('', 'KxL_R0006200100_______BBBBB', func=False)
    host = Host(formats=[(u'\u00c9lan', 62, 100)], planted=[twin, orphan])
    warnings = []
    monkeypatch.setattr(label_formats.AnsibleModule, 'warn', lambda _m, text: warnings.append(text))
    result, failed = push(monkeypatch, host, [(u'\u00c9lan', 62, 100)], exclusive=True, diff=True)
    assert not failed and result['changed']
    assert host.runs() == [['/opt/kelvox/lr310/bin/kxformatlpr_lr310', '-P', 'roll',
                            '--delete-spec-id', twin['spec_id']]]
    assert result['deleted'] == ['\\xc9lan'] and u'\u00c9lan' in host.formats
    assert host.planted == [orphan]
    assert len(warnings) == 1 and orphan['spec_id'] in warnings[0]
    assert set(result['diff']['before']['formats']) == {u'\u00c9lan', '\\xc9lan', ''}


def test_a_delete_the_tool_refuses_fails_before_anything_runs(monkeypatch):
    # Two lines of the func file name "Stray": a delete by that name could
    # take either, so the tool refuses the spec id of each.
    host = Host(formats=[('Stray', 10, 10)],
                planted=[planted('Stray', 'KxL_R0006200100_______CCCCC')])
    result, failed = push(monkeypatch, host, SITE, exclusive=True)
    assert failed and not result['changed'] and host.runs() == []
    assert result['outcome'] == 'refused'
    assert result['msg'].startswith('format "Stray": kxformatlpr_lr310: --delete-spec-id ')
    assert 'has the same name' in result['msg']

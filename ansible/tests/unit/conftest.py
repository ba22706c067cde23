# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)
"""Lets plain pytest import the collection as Ansible does, as
ansible_collections.kelvox.labels, from a link to this source tree (under
ansible-test units the collection already lies there)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import atexit
import os
import shutil
import sys
import tempfile

COLLECTION = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))

if os.path.basename(os.path.dirname(os.path.dirname(COLLECTION))) != 'ansible_collections':
    ROOT = tempfile.mkdtemp(prefix='kelvox-labels-units-')
    atexit.register(shutil.rmtree, ROOT, True)
    os.makedirs(os.path.join(ROOT, 'ansible_collections', 'kelvox'))
    os.symlink(COLLECTION, os.path.join(ROOT, 'ansible_collections', 'kelvox', 'labels'))
    sys.path.insert(0, ROOT)

#!/usr/bin/env bash
# A stand-in for scripts/setup.sh --list run|test: the lists come from $RUN_LIST and $TEST_LIST.
if [ "$2" = run ]; then printf '%s\n' $RUN_LIST; else printf '%s\n' $TEST_LIST; fi

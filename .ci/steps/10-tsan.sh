#!/usr/bin/env bash
# The threaded parts (the log server with its worker threads, the runner's
# reader thread, the local channel, the log client, the output pane's spool
# writer, the build history's writer and log keeper, the keeper forked for
# the editor) built and run under ThreadSanitizer. Any report in our code
# fails the step; only Qt's uninstrumented libraries are suppressed. Tests
# that start children with QProcess stay out: the sanitizer does not see how
# Qt starts a child and then reports races on locks it missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build="$root/build-tsan"
tests='^(local_socket_test|PipeServer_test|ProcessRunner_test|BuildOutput_test|Utf8StreamDecoder_test|forgekit_log_test|OutputPane_test|HistoryDatabase_test|LogKeeper_test|BuildHistory_test|EditorLauncher_test|LogIndex_test|LogFile_test)$'

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFORGEKIT_SANITIZE=thread -DFORGEKIT_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target local_socket_test PipeServer_test ProcessRunner_test BuildOutput_test \
  Utf8StreamDecoder_test forgekit_log_test OutputPane_test forgekit-log \
  HistoryDatabase_test LogKeeper_test BuildHistory_test EditorLauncher_test LogIndex_test LogFile_test

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/.ci/tsan.supp"
ctest --test-dir "$build" --output-on-failure -R "$tests"

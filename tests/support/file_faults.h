// The planned failures of the whole-file writer's operations in a test build
// (tests/support/test_seams.cpp), also as root.
#pragma once

#include <functional>
#include <initializer_list>

#include "device/whole_file.h"

// From now on, the n-th operation of that kind (1 = the next one) fails with errno `err`.
// Faults of the other kinds stay as set. n <= 0 clears that kind.
void FailFileOp(FileOp op, int n, int err = 5 /* EIO */);
// The same for several operations of one kind: each listed n fails (a failure, then a second
// one while it is undone).
void FailFileOps(FileOp op, std::initializer_list<int> ns, int err = 5 /* EIO */);
// Every operation of that kind fails with errno `err` (a file system that refuses it).
void FailEveryFileOp(FileOp op, int err);
// Once, just before the step `step` of a set commit in this process, act runs: another
// program's change in the middle of a commit.
void AtCommitStep(int step, std::function<void()> act);
// Once, just before the n-th operation of that kind from now on in this process, act runs.
void AtFileOp(FileOp op, int n, std::function<void()> act);
// Clears every planned fault, the counters and the act at a step.
void ClearFileFaults();
// The last step of a set commit this process came to since ClearFileFaults (0: none).
int LastCommitStep();
// Operations of that kind seen since the last FailFileOp / ClearFileFaults.
int FileOpCount(FileOp op);

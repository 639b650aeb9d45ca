// The sorting of an errno into a HostAnswer.
//
// PosixHost sorts every failed system call here, once, at the edge; nothing
// above the host ever sees an errno. The sorting is pure (it looks at no
// state of the system): what it needs to know beyond the number, the kind
// of request and whether the directory part of the name exists, the caller
// passes in the context.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace calshift {

// The kind of request that failed; some numbers mean different things for
// different requests.
enum class HostOperation : uint8_t {
  Opening,        // opening, searching, deleting, and any request not below
  OpeningDevice,  // opening one of the host's own device nodes
  Creating,       // making a new directory entry
  Reading,
  Writing,        // writing, cutting or closing (a late write-back failure)
  Locking,        // asking for a lock on a file
};

struct ErrnoContext {
  HostOperation operation = HostOperation::Opening;
  // Whether the directory that should hold the name exists. Only consulted
  // for ENOENT, to tell a missing file from a missing path.
  bool directory_exists = true;
};

// The answer for a request that failed with `error_number`. Never Ok:
// numbers that mean nothing in particular are OtherRefusal. A short count
// without an errno is the caller's to report (FewerBytesAccepted).
HostAnswer ClassifyErrno(int error_number, ErrnoContext context);

}  // namespace calshift

// SPDX-License-Identifier: MIT
// Objects the programs open by a name that other local users can guess (shared-memory
// sections, named events, log files in a shared folder). Another user may have made such an
// object first, or may hold a way into it; only an object of our own that nobody else can
// reach is used.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace zv {

// Why the object behind st cannot be trusted, in words for a log or an error screen; empty
// when it can. It must be a regular object with one name, belong to the effective user, and
// give no access to others; group access only where allowGroup (objects shared by the users
// of a group).
QString untrustedObjectReason(const struct stat &st, bool allowGroup = false);

} // namespace zv

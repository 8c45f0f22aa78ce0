// SPDX-License-Identifier: MIT
#include "ZvOwnedObject.h"

#include <unistd.h>

namespace zv {

QString untrustedObjectReason(const struct stat &st, bool allowGroup) {
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    // A second name is a hard link another user may have made to reach it.
    if (st.st_nlink > 1)
        return QStringLiteral("it has %1 names").arg(st.st_nlink);
    const mode_t foreign = allowGroup ? S_IRWXO : (S_IRWXG | S_IRWXO);
    if (st.st_mode & foreign)
        return QStringLiteral("other users may open it (mode %1)")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

} // namespace zv

// SPDX-License-Identifier: MIT
#include "ZvSharedSection.h"

#include "ZvOwnedObject.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace {

const QLatin1StringView kGlobal("Global\\");
const QLatin1StringView kLocal("Local\\");

// The comparison ignores case, so "global\X" and "LOCAL\X" are mapped the same way as "Global\X"
// and "Local\X".
bool hasPrefix(const QString &name, QLatin1StringView prefix) {
    return name.startsWith(prefix, Qt::CaseInsensitive);
}

// Tests and side-by-side installations keep their Global\ and Local\ objects apart from the
// real ones with ZORVANT_OBJECT_NAMESPACE.
QString objectNamespace() {
    const QString over = qEnvironmentVariable("ZORVANT_OBJECT_NAMESPACE");
    // An empty value, or one with a '/', falls back to the default namespace; a slash would break
    // the single-leading-slash form that posixObjectName builds.
    if (over.isEmpty() || over.contains(QLatin1Char('/')))
        return QStringLiteral("zorvant");
    return over;
}

// Closes the descriptor on every path out of a scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor out and leaves -1 behind, so the destructor no longer closes a
    // descriptor that a ZvSharedSection now owns.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

// Worked example with the variable unset and uid 1000: "Local\zvjob.1234" becomes
// "/zorvant.1000.zvjob.1234", "Global\a\b" becomes "/zorvant.a.b", and "/sem.x" loses its slash,
// gets '_' and becomes "/_sem.x".
QByteArray posixObjectName(const QString &name) {
    QString rest = name;
    QString prefix;
    if (hasPrefix(name, kGlobal)) {
        prefix = objectNamespace() + QLatin1Char('.');
        rest = name.mid(kGlobal.size());
    } else if (hasPrefix(name, kLocal)) {
        // The uid keeps two users' Local names apart even when they pass the same name.
        prefix = QStringLiteral("%1.%2.").arg(objectNamespace()).arg(::getuid());
        rest = name.mid(kLocal.size());
    } else if (name.startsWith(QLatin1Char('/'))) {
        rest = name.mid(1);
    }
    // After this the only slash in the result is the one prepended on return.
    rest.replace(QLatin1Char('\\'), QLatin1Char('.')).replace(QLatin1Char('/'), QLatin1Char('.'));
    QString object = prefix + rest;
    if (object.startsWith(QLatin1String("sem.")))
        object.prepend(QLatin1Char('_'));
    return '/' + object.toUtf8();
}

mode_t defaultObjectMode(const QString &name) {
    return hasPrefix(name, kGlobal) ? 0660 : 0600;
}

ZvSectionError::ZvSectionError(Stage stage, int errorCode)
    : ZvError(QStringLiteral("%1. Error:%2")
                  .arg(stage == Stage::Open  ? QStringLiteral("Failed to open map file")
                       : stage == Stage::Map ? QStringLiteral("Failed to map memory file")
                                             : QStringLiteral("Failed to create map file"))
                  .arg(errorCode)),
      m_stage(stage), m_errorCode(errorCode) {}

ZvSectionError::ZvSectionError(const QByteArray &object, const QString &reason)
    : ZvError(QStringLiteral("Refused the shared-memory section %1: %2")
                  .arg(QString::fromUtf8(object), reason)),
      m_stage(Stage::Refused), m_errorCode(EACCES) {}

std::unique_ptr<ZvSharedSection> ZvSharedSection::mapOpenDescriptor(const QString &name, int fd,
                                                                    bool madeHere) {
    // The names are predictable: another user may have made the object first, to read what
    // we write into it.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ZvSectionError(ZvSectionError::Stage::Map, errno);
    // A non-empty reason refuses the object; an object made here with O_EXCL skips the check, and
    // the second argument tells whether the name is a Global one.
    if (const QString reason =
            madeHere ? QString() : untrustedObjectReason(st, hasPrefix(name, kGlobal));
        !reason.isEmpty())
        throw ZvSectionError(posixObjectName(name), reason);
    // A mapping longer than the object, or a page that cannot be backed when it is first
    // touched (a full /dev/shm under a sparse object), would raise SIGBUS: check and reserve.
    if (st.st_size < kSectionSize)
        throw ZvSectionError(ZvSectionError::Stage::Map, EINVAL);
    // posix_fallocate returns its error number instead of setting errno, so the returned value is
    // what is reported.
    if (const int err = ::posix_fallocate(fd, 0, kSectionSize); err != 0)
        throw ZvSectionError(ZvSectionError::Stage::Map, err);
    void *p = ::mmap(nullptr, size_t(kSectionSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        throw ZvSectionError(ZvSectionError::Stage::Map, errno);
    // From here the section owns the descriptor and the mapping; the caller must release its Fd
    // only after this returns.
    return std::unique_ptr<ZvSharedSection>(new ZvSharedSection(name, static_cast<char *>(p), fd));
}

std::unique_ptr<ZvSharedSection> ZvSharedSection::open(const QString &name) {
    // The mode argument is ignored without O_CREAT; O_NOFOLLOW and O_CLOEXEC keep a symlinked name
    // from being followed and the descriptor from reaching child processes.
    Fd fd(::shm_open(posixObjectName(name).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd.get() < 0)
        throw ZvSectionError(ZvSectionError::Stage::Open, errno);
    // If mapping throws, fd still owns the descriptor and closes it; release() runs only once the
    // section holds it.
    auto section = mapOpenDescriptor(name, fd.get(), false);
    fd.release();
    return section;
}

std::unique_ptr<ZvSharedSection> ZvSharedSection::create(const QString &name, mode_t mode,
                                                         bool *created) {
    const QByteArray object = posixObjectName(name);
    // Created with 0600 so nobody else can open it before fchmod sets the final mode; fchmod is
    // not filtered by the umask, unlike the shm_open mode.
    Fd fd(::shm_open(object.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        // EEXIST means someone made it first: the existing object is opened instead, which runs
        // the ownership and size checks that a freshly created one skips.
        if (errno != EEXIST)
            throw ZvSectionError(ZvSectionError::Stage::Create, errno);
        if (created)
            *created = false;
        return open(name);
    }
    int err = 0;
    // ftruncate grows the new object to kSectionSize, zero-filled, before its pages are reserved.
    if (::fchmod(fd.get(), mode ? mode : defaultObjectMode(name)) != 0 ||
        ::ftruncate(fd.get(), kSectionSize) != 0)
        err = errno;
    else
        err = ::posix_fallocate(fd.get(), 0, kSectionSize);
    // The object is unlinked on failure so that a half-made section does not stay under the name
    // for the next create or open.
    if (err != 0) {
        ::shm_unlink(object.constData());
        throw ZvSectionError(ZvSectionError::Stage::Create, err);
    }
    if (created)
        *created = true;
    auto section = mapOpenDescriptor(name, fd.get(), true);
    fd.release();
    return section;
}

bool ZvSharedSection::unlink(const QString &name) {
    return ::shm_unlink(posixObjectName(name).constData()) == 0;
}

ZvSharedSection::~ZvSharedSection() {
    if (m_data)
        ::munmap(m_data, size_t(kSectionSize));
    if (m_fd >= 0)
        ::close(m_fd);
}

// pread reads at an explicit offset, so the descriptor's file position is never used or moved.
QByteArray ZvSharedSection::readAll() const {
    QByteArray bytes(kSectionSize, '\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        // A read interrupted by a signal is retried; a short read just continues from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 before kSectionSize bytes means the object is now shorter than a section,
        // reported as EINVAL.
        if (n <= 0)
            throw ZvSectionError(ZvSectionError::Stage::Map, n < 0 ? errno : EINVAL);
        done += n;
    }
    return bytes;
}

} // namespace zv

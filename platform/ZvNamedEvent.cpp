// SPDX-License-Identifier: MIT
#include "ZvNamedEvent.h"

#include "ZvOwnedObject.h"
#include "ZvSharedSection.h"
#include "ZvSystemMessage.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace zv {

namespace {

timespec deadlineAfter(int timeoutMs) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// glibc keeps named semaphores as /dev/shm/sem.<name>.
QByteArray semaphorePath(const QByteArray &object) {
    return "/dev/shm/sem." + object.mid(1);
}

// sem_open gives no descriptor to check, so the file is looked at first. Another user cannot
// swap a file of ours in the sticky /dev/shm afterwards; one of theirs is refused here. A file
// shorter than a semaphore would fault in sem_post.
void checkExistingEvent(const QString &name, const QByteArray &object) {
    struct stat st {};
    if (::lstat(semaphorePath(object).constData(), &st) != 0)
        return; // sem_open reports it
    QString reason = untrustedObjectReason(st, (defaultObjectMode(name) & S_IRWXG) != 0);
    if (reason.isEmpty() && st.st_size < off_t(sizeof(sem_t)))
        reason = QStringLiteral("it is too short for an event");
    if (!reason.isEmpty())
        throw ZvEventError(name, reason);
}

} // namespace

ZvEventError::ZvEventError(const QString &name, int errorCode)
    : ZvError(QStringLiteral("Cannot open the event \"%1\": %2")
                  .arg(name, systemErrorMessage(errorCode))),
      m_errorCode(errorCode) {}

ZvEventError::ZvEventError(const QString &name, const QString &reason)
    : ZvError(QStringLiteral("Refused the event \"%1\": %2").arg(name, reason)),
      m_errorCode(EACCES) {}

std::unique_ptr<ZvNamedEvent> ZvNamedEvent::openOrCreate(const QString &name, mode_t mode) {
    const QByteArray object = posixObjectName(name);
    const mode_t wanted = mode ? mode : defaultObjectMode(name);
    sem_t *sem = ::sem_open(object.constData(), O_CREAT | O_EXCL, wanted, 0u);
    if (sem != SEM_FAILED) {
        // The umask narrowed the mode.
        ::chmod(semaphorePath(object).constData(), wanted);
    } else if (errno == EEXIST) {
        return open(name);
    } else {
        throw ZvEventError(name, errno);
    }
    return std::unique_ptr<ZvNamedEvent>(new ZvNamedEvent(sem));
}

std::unique_ptr<ZvNamedEvent> ZvNamedEvent::open(const QString &name) {
    const QByteArray object = posixObjectName(name);
    checkExistingEvent(name, object);
    sem_t *sem = ::sem_open(object.constData(), 0);
    if (sem == SEM_FAILED)
        throw ZvEventError(name, errno);
    return std::unique_ptr<ZvNamedEvent>(new ZvNamedEvent(sem));
}

bool ZvNamedEvent::unlink(const QString &name) {
    return ::sem_unlink(posixObjectName(name).constData()) == 0;
}

ZvNamedEvent::~ZvNamedEvent() {
    ::sem_close(m_sem);
}

void ZvNamedEvent::signal() {
    // Two signallers may both see 0 and post; a waiter drains the extra count.
    if (!isSignalled())
        ::sem_post(m_sem);
}

bool ZvNamedEvent::isSignalled() const {
    int value = 0;
    return ::sem_getvalue(m_sem, &value) == 0 && value > 0;
}

bool ZvNamedEvent::wait(int timeoutMs) {
    int rc;
    if (timeoutMs < 0) {
        do
            rc = ::sem_wait(m_sem);
        while (rc != 0 && errno == EINTR);
    } else {
        const timespec deadline = deadlineAfter(timeoutMs);
        do
            rc = ::sem_clockwait(m_sem, CLOCK_MONOTONIC, &deadline);
        while (rc != 0 && errno == EINTR);
    }
    if (rc != 0)
        return false;
    drain();
    return true;
}

void ZvNamedEvent::drain() {
    while (::sem_trywait(m_sem) == 0) {
    }
}

} // namespace zv

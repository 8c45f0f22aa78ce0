// SPDX-License-Identifier: MIT
#include "Fixtures.h"

#include "ZvSharedSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace jobtest {

// Only a section of the client's size goes through the section class and gets the content written
// in. Any other size is made by hand, sized but left empty, so a test can offer a section the
// client fails to map.
TestSection::TestSection(const QString &name, const QByteArray &content, qsizetype size)
    : m_name(name) {
    if (size == zv::kSectionSize) {
        zv::ZvSharedSection::create(name);
        write(content);
        return;
    }
    // A section of another size than the client maps, as a faulty peer might leave it.
    const QByteArray posix = zv::posixObjectName(name);
    // O_EXCL makes the call fail when the name already exists, so a leftover section is not taken
    // over.
    const int fd = ::shm_open(posix.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
        throw std::runtime_error("cannot create the short test section");
    ::close(fd);
}

TestSection::~TestSection() {
    zv::ZvSharedSection::unlink(m_name);
}

QByteArray TestSection::bytes() const {
    // Each call maps the section anew and copies all of it.
    const auto section = zv::ZvSharedSection::open(m_name);
    return QByteArray(section->data(), section->size());
}

void TestSection::write(const QByteArray &content, qsizetype offset) {
    const auto section = zv::ZvSharedSection::open(m_name);
    std::memcpy(section->data() + offset, content.constData(), size_t(content.size()));
}

QByteArray TestSection::bytesOf(const QString &name) {
    const int fd = ::shm_open(zv::posixObjectName(name).constData(), O_RDONLY, 0);
    if (fd < 0)
        return {};
    // Reads at most kSectionSize bytes from offset 0. A missing section gives an empty array, and
    // so does a failed read, since a negative count resizes to 0.
    QByteArray bytes(zv::kSectionSize, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    ::close(fd);
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

bool TestSection::exists(const QString &name) {
    try {
        zv::ZvSharedSection::open(name);
        return true;
    } catch (const zv::ZvError &) {
        return false;
    }
}

void TestSection::unlink(const QString &name) {
    zv::ZvSharedSection::unlink(name);
}

} // namespace jobtest

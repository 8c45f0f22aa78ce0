// SPDX-License-Identifier: MIT
#include "OrvantisControllerImpl.h"

#include "ZvComError.h"
#include "ZvComRuntime.h"
#include "ZvLogManager.h"
#include "ZvMisc.h"
#include "ZvProcessInfo.h"
#include "ZvRegistry.h"
#include "ZvScopeTrace.h"
#include "ZvXmlParser.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace orvantis;
using zv::HRESULT;
using zv::ZvComPtr;

namespace {

// Gives the qualified name each public method hands to ZvScopeTrace, e.g.
// "COrvantisControllerImpl::LoadAllTasks".
QString scopeName(const char *method) {
    return QStringLiteral("COrvantisControllerImpl::") + QLatin1String(method);
}

// Releases the object lock for the duration of a task's Start or Stop and takes it again
// however the call ends.
class LockReleaser {
public:
    // Unlocks in the constructor and relocks in the destructor, so an exception out of the task's
    // call still leaves the lock taken again for the caller's lock_guard.
    explicit LockReleaser(std::recursive_mutex &lock) : m_lock(lock) { m_lock.unlock(); }
    ~LockReleaser() { m_lock.lock(); }
    LockReleaser(const LockReleaser &) = delete;
    LockReleaser &operator=(const LockReleaser &) = delete;

private:
    std::recursive_mutex &m_lock;
};

// Creates a component the way tasks are created: any server context, asked for IUnknown,
// put into the running state, then queried for the interface. E_NOINTERFACE at any step
// gives an empty reference; any other failure throws.
void *createComponent(const QString &identifier, const QUuid &iid) {
    // An identifier starting with '{' is read as a class id string, anything else as a ProgID.
    QUuid clsid;
    HRESULT hr = identifier.startsWith(QLatin1Char('{')) ? zv::CLSIDFromString(identifier, &clsid)
                                                         : zv::CLSIDFromProgID(identifier, &clsid);
    ZvComPtr<zv::IUnknown> unknown;
    // Each step runs only when all earlier ones succeeded, so hr carries the first failure to the
    // check at the end.
    if (zv::succeeded(hr))
        hr = zv::CoCreateInstance(clsid, nullptr, zv::CLSCTX_ALL, zv::IID_IUnknown,
                                  unknown.putVoid());
    if (zv::succeeded(hr))
        hr = zv::OleRun(unknown.get());
    void *result = nullptr;
    if (zv::succeeded(hr))
        hr = unknown->QueryInterface(iid, &result);
    // E_NOINTERFACE from any step, class lookup included, gives a null result instead of an
    // exception.
    if (hr == zv::E_NOINTERFACE)
        return nullptr;
    ZvCheck(hr);
    // The reference QueryInterface added goes to the caller; loadTask adopts it without adding
    // another.
    return result;
}

// What the log says after the failure of a task's creation: which task, and the class it
// stands for when its identifier names one.
QString taskNotLoaded(const QString &identifier) {
    // Repeats the class lookup only to word the message: when it succeeds here, the failure came
    // later, at creation, run or the interface query.
    QUuid clsid;
    const bool byClassId = identifier.startsWith(QLatin1Char('{'));
    const HRESULT hr = byClassId ? zv::CLSIDFromString(identifier, &clsid)
                                 : zv::CLSIDFromProgID(identifier, &clsid);
    if (zv::succeeded(hr))
        return QStringLiteral("Task '%1' (class %2) was not loaded")
            .arg(identifier, zv::clsidString(clsid));
    // A class id that does not parse is malformed; a ProgID that does not resolve has no
    // registration, and the message points at the machine registry file.
    if (byClassId)
        return QStringLiteral("Task '%1' was not loaded: it is not a class id").arg(identifier);
    return QStringLiteral("Task '%1' was not loaded: no class is registered for the ProgID "
                          "(%1\\CLSID in %2)")
        .arg(identifier, zv::registryFilePath(zv::RegRoot::LocalMachine));
}

// Reads the file whole; returns 0 or the system error number.
int readWholeFile(const QString &path, QByteArray *bytes) {
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried instead of ending the file early.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        // Zero is end of file and a negative count a failure; both leave the loop, but only the
        // second sets error.
        if (n <= 0)
            break;
        // On error the bytes read so far stay in the buffer; ReadXmlConfigurationFile returns on
        // any nonzero error and does not parse them.
        bytes->append(buffer, n);
    }
    ::close(fd);
    return error;
}

} // namespace

// The configuration sits next to the module, e.g. ".../controller" gives ".../controller.config".
QString COrvantisControllerImpl::defaultConfigurationPath() {
    return zv::modulePath() + QStringLiteral(".config");
}

COrvantisControllerImpl::COrvantisControllerImpl(QString configurationPath, ServerLock serverLock)
    : m_configurationPath(std::move(configurationPath)), m_serverLock(std::move(serverLock)) {}

COrvantisControllerImpl::~COrvantisControllerImpl() = default;

// A missing or malformed file only logs a warning; the task list then stays empty and LoadAllTasks
// loads nothing.
void COrvantisControllerImpl::FinalConstruct() {
    ReadXmlConfigurationFile();
    // Sockets need no process-wide start-up here.
}

void COrvantisControllerImpl::ReadXmlConfigurationFile() {
    QByteArray bytes;
    const int error = readWholeFile(m_configurationPath, &bytes);
    if (error != 0) {
        ZvLogWarning(QStringLiteral("Failed to load config file '%s'. %s"),
                     {m_configurationPath, ZvMisc::GetSystemMessage(error)});
        return;
    }
    ParseXmlConfigurationFile(QString::fromLocal8Bit(bytes));
}

// Returns nullopt when the text does not parse or its root is not "configuration"; a configuration
// without a tasks element gives an empty list, which counts as success. Each task element's text
// becomes one identifier in document order, duplicates kept.
std::optional<QStringList> COrvantisControllerImpl::tasksFromConfiguration(const QString &text) {
    ZvXmlParser parser;
    if (!parser.parse(text) || parser.localName(parser.root()) != QLatin1String("configuration"))
        return std::nullopt;
    QStringList tasks;
    const int tasksElement = parser.firstChildNamed(parser.root(), QStringLiteral("tasks"));
    if (tasksElement >= 0) {
        for (int task : parser.childrenNamed(tasksElement, QStringLiteral("task")))
            tasks.append(parser.text(task));
    }
    return tasks;
}

// The list is replaced only when the text parsed and only under the lock, so a malformed file
// leaves the earlier list as it was.
void COrvantisControllerImpl::ParseXmlConfigurationFile(const QString &text) {
    std::optional<QStringList> tasks = tasksFromConfiguration(text);
    if (!tasks) {
        ZvLogWarning(QStringLiteral("Xml configuration is not well formed."));
        return;
    }
    std::lock_guard guard(m_lock);
    m_configuredTasks = std::move(*tasks);
}

QStringList COrvantisControllerImpl::configuredTasks() const {
    std::lock_guard guard(m_lock);
    return m_configuredTasks;
}

bool COrvantisControllerImpl::tasksStarted() const {
    std::lock_guard guard(m_lock);
    return m_tasksStarted;
}

HRESULT COrvantisControllerImpl::QueryInterface(const QUuid &iid, void **object) {
    if (!object)
        return zv::E_POINTER;
    // IUnknown and IOrvantisController both give the same IOrvantisController pointer, with a
    // reference added.
    if (iid == zv::IID_IUnknown || iid == IID_IOrvantisController) {
        *object = static_cast<IOrvantisController *>(this);
        AddRef();
        return zv::S_OK;
    }
    *object = nullptr;
    return zv::E_NOINTERFACE;
}

quint32 COrvantisControllerImpl::AddRef() {
    const quint32 count = ++m_refCount;
    // The first reference never holds the server lock: counts 1→2 take it, 2→3 and 3→2 do nothing,
    // 2→1 in Release gives it back.
    if (count == 2 && m_serverLock)
        m_serverLock(true);
    return count;
}

quint32 COrvantisControllerImpl::Release() {
    const quint32 count = --m_refCount;
    if (count == 1 && m_serverLock)
        m_serverLock(false);
    if (count == 0)
        delete this;
    return count;
}

// Reports any exception through the trace and returns false, so one task's failure does not end
// the loop over the others.
bool COrvantisControllerImpl::guarded(const ZvScopeTrace &trace,
                                      const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (const ZvComError &e) {
        trace.reportComError(e);
    } catch (const zv::ZvError &e) {
        trace.reportException(e.message());
    } catch (const std::exception &e) {
        trace.reportException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        trace.reportException(QString());
    }
    return false;
}

// A ZvComError keeps its own HRESULT as the method's result; every other exception becomes E_FAIL,
// and none leaves the method.
HRESULT COrvantisControllerImpl::methodBoundary(const ZvScopeTrace &trace,
                                                const std::function<HRESULT()> &body) {
    try {
        return body();
    } catch (const ZvComError &e) {
        return trace.reportComError(e);
    } catch (const zv::ZvError &e) {
        trace.reportException(e.message());
    } catch (const std::exception &e) {
        trace.reportException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        trace.reportException(QString());
    }
    return zv::E_FAIL;
}

void COrvantisControllerImpl::loadTask(const QString &identifier) {
    ZvLogDebug(2, QStringLiteral("Loading task '%s'"), {identifier});
    IOrvantisTask *task = nullptr;
    // What an earlier task's failure left for the caller is not this task's reason.
    zv::SetErrorInfo(std::nullopt);
    try {
        task = static_cast<IOrvantisTask *>(createComponent(identifier, IID_IOrvantisTask));
    } catch (const ZvComError &e) {
        // The administrator needs the task and, when its library would not load, the library
        // and the loader's reason.
        const QString detail = e.errorInfo() ? e.errorInfo()->description : e.message();
        ZvLogError(QStringLiteral("Failed to load task '%s': %s"), {identifier, detail});
        throw;
    }
    // A null task (E_NOINTERFACE) is stored too, as an empty entry; forEachHostedTask then reports
    // it as E_POINTER and get_SettingsManager passes over it.
    m_hostedTasks[identifier] = ZvComPtr<IOrvantisTask>::adopt(task);
    ZvLogDebug(2, QStringLiteral("Loaded task '%s'"), {identifier});
}

HRESULT COrvantisControllerImpl::LoadAllTasks() {
    const ZvScopeTrace trace(scopeName("LoadAllTasks"), 0);
    std::lock_guard guard(m_lock);
    for (qsizetype i = 0; i < m_configuredTasks.size(); ++i) {
        const QString identifier = m_configuredTasks.at(i);
        // Hosted identifiers are skipped, so a second call only retries failures and a duplicate
        // identifier loads once; the result is always S_OK, failures being only logged, first with
        // the loader's detail, then with the class line.
        if (m_hostedTasks.count(identifier) == 0 && !guarded(trace, [&] { loadTask(identifier); }))
            ZvLogError(QStringLiteral("[%s] %s"), {trace.function(), taskNotLoaded(identifier)});
    }
    return zv::S_OK;
}

// The before and after texts get the identifier for their %s; the task's result is checked only
// after the lock is taken again.
void COrvantisControllerImpl::callUnlocked(const QString &identifier, IOrvantisTask *task,
                                           HRESULT (IOrvantisTask::*method)(), const char *before,
                                           const char *after) {
    ZvLogDebug(2, QLatin1String(before), {identifier});
    HRESULT hr;
    {
        LockReleaser unlocked(m_lock);
        hr = (task->*method)();
    }
    ZvLogDebug(2, QLatin1String(after), {identifier});
    ZvCheck(hr);
}

HRESULT COrvantisControllerImpl::forEachHostedTask(const ZvScopeTrace &trace, bool reverse,
                                                   const TaskStep &step) {
    HRESULT result = zv::S_OK;
    // Positions, not iterators: the lock is released around every Start and Stop.
    const qsizetype count = m_configuredTasks.size();
    for (qsizetype n = 0; n < count; ++n) {
        // With reverse and count 3, i runs 2, 1, 0.
        const qsizetype i = reverse ? count - 1 - n : n;
        // The list may be replaced while the lock is released; positions past its new end are
        // skipped.
        if (i >= m_configuredTasks.size())
            continue;
        const QString identifier = m_configuredTasks.at(i);
        const auto it = m_hostedTasks.find(identifier);
        if (it == m_hostedTasks.end())
            continue; // failed to load: passed over silently
        // Held by value rather than as a reference into the map, which may change while the lock
        // is released.
        const ZvComPtr<IOrvantisTask> task = it->second;
        const bool ok = guarded(trace, [&] {
            if (!task)
                throw ZvComError(zv::E_POINTER);
            step(identifier, task.get());
        });
        // One failing task makes the whole result E_FAIL; the others are still called.
        if (!ok)
            result = zv::E_FAIL;
    }
    return result;
}

HRESULT COrvantisControllerImpl::StartAllTasks() {
    const ZvScopeTrace trace(scopeName("StartAllTasks"), 0);
    std::lock_guard guard(m_lock);
    const HRESULT result =
        forEachHostedTask(trace, false, [this](const QString &identifier, IOrvantisTask *task) {
            bool running = false;
            ZvCheck(task->get_IsRunning(&running));
            // A task that reports itself running is not started again.
            if (!running)
                callUnlocked(identifier, task, &IOrvantisTask::Start, "Starting task '%s'",
                             "Started task '%s'");
        });
    // Set even when some tasks failed to start.
    m_tasksStarted = true;
    return result;
}

HRESULT COrvantisControllerImpl::StopAllTasks() {
    const ZvScopeTrace trace(scopeName("StopAllTasks"), 0);
    std::lock_guard guard(m_lock);
    const HRESULT result =
        forEachHostedTask(trace, true, [this](const QString &identifier, IOrvantisTask *task) {
            // Every hosted task is stopped, running or not, in reverse configuration order.
            callUnlocked(identifier, task, &IOrvantisTask::Stop, "Stopping task '%s'",
                         "Stopped task '%s'");
        });
    m_tasksStarted = false;
    return result;
}

HRESULT COrvantisControllerImpl::UnloadAllTasks() {
    const ZvScopeTrace trace(scopeName("UnloadAllTasks"), 0);
    std::lock_guard guard(m_lock);
    // Released in reverse configuration order before clear drops every entry, including any for
    // identifiers no longer configured.
    for (qsizetype i = m_configuredTasks.size() - 1; i >= 0; --i) {
        const auto it = m_hostedTasks.find(m_configuredTasks.at(i));
        if (it != m_hostedTasks.end())
            it->second.reset();
    }
    m_hostedTasks.clear();
    return zv::S_OK;
}

// An unknown ProgID is S_OK with *task null; a found one gives the caller its own reference,
// detached from a copy.
HRESULT COrvantisControllerImpl::GetHostedTask(const QString &taskProgId, IOrvantisTask **task) {
    const ZvScopeTrace trace(scopeName("GetHostedTask"), 0);
    return methodBoundary(trace, [&] {
        if (!task)
            throw ZvComError(zv::E_POINTER);
        *task = nullptr;
        std::lock_guard guard(m_lock);
        const auto it = m_hostedTasks.find(taskProgId);
        if (it != m_hostedTasks.end())
            *task = ZvComPtr<IOrvantisTask>(it->second).detach();
        return zv::S_OK;
    });
}

// Each call creates a new notifications component; E_NOINTERFACE gives S_OK with a null result.
HRESULT COrvantisControllerImpl::CreateEventServer(IServerNotifications **eventServer) {
    const ZvScopeTrace trace(scopeName("CreateEventServer"), 0);
    return methodBoundary(trace, [&] {
        if (!eventServer)
            throw ZvComError(zv::E_POINTER);
        *eventServer = static_cast<IServerNotifications *>(
            createComponent(ProgID_ServerNotifications, IID_IServerNotifications));
        return zv::S_OK;
    });
}

// The settings come from the hosted settings task; no such task or no ISettings interface on it
// gives S_OK with null.
HRESULT COrvantisControllerImpl::get_SettingsManager(ISettings **settingsManager) {
    const ZvScopeTrace trace(scopeName("get_SettingsManager"), 0);
    return methodBoundary(trace, [&] {
        if (!settingsManager)
            throw ZvComError(zv::E_POINTER);
        *settingsManager = nullptr;
        std::lock_guard guard(m_lock);
        const auto it = m_hostedTasks.find(ProgID_SettingsTask);
        if (it != m_hostedTasks.end() && it->second) {
            void *settings = nullptr;
            if (zv::succeeded(it->second->QueryInterface(IID_ISettings, &settings)))
                *settingsManager = static_cast<ISettings *>(settings);
        }
        return zv::S_OK;
    });
}

#include "player/mpv/MpvController.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "player/midi/MidiStream.h"

#include <QList>
#include <QMetaObject>
#include <QPair>

#include <mpv/client.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Our own number for each hook we register: mpv hands it back as the
// event's reply_userdata.
constexpr quint64 LoadHook = 1;
// What a property read answers, in the top bits of its reply_userdata: the
// answer of a failed read has no format to tell.
constexpr quint64 ReplyKind = quint64(3) << 62;
constexpr quint64 RealReply = quint64(1) << 62;
constexpr quint64 TextReply = quint64(2) << 62;

} // namespace

void MpvController::HandleDeleter::operator()(mpv_handle *handle) const
{
    // No wakeup may reach a controller that is going away.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

MpvController::MpvController(const QStringList &options, QObject *parent)
    : QObject(parent)
{
    // libmpv parses numbers with the C library; Qt sets the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    m_handle.reset(mpv_create());
    if (!m_handle)
        throw EOleException(QStringLiteral("The video player could not be started"));

    const QList<QPair<QByteArray, QByteArray>> defaults = {
        {"vo", "libmpv"},
        // No user files (config, scripts, watch-later), no bundled Lua
        // scripts, no outside program for an address, and no following of
        // references inside a file (playlists, HLS, concat, mov references):
        // a song is one local file and nothing else.
        {"config", "no"},
        {"access-references", "no"},
        {"resume-playback", "no"},
        {"hwdec", "no"},
        {"osd-level", "0"},
        // Keys stay with Qt.
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        // Stay alive with nothing to play, and leave the last file when it ends.
        {"idle", "yes"},
        {"keep-open", "no"},
    };
    for (const auto &[name, value] : defaults)
        setOption(name, value);
    // Scripts, the address helper and the on-screen controller among them:
    // a libmpv built without a scripting language (ours for Windows) has
    // none, nor the options that would switch them off.
    for (const char *scripts : {"load-scripts", "ytdl", "osc"}) {
        const int status = mpv_set_option_string(m_handle.get(), scripts, "no");
        if (status != MPV_ERROR_OPTION_NOT_FOUND)
            check(status);
    }
    for (const QString &option : options) {
        const qsizetype eq = option.indexOf(u'=');
        setOption(option.left(eq).toUtf8(), eq < 0 ? QByteArray("yes") : option.mid(eq + 1).toUtf8());
    }

    mpv_set_wakeup_callback(m_handle.get(), &MpvController::onWakeup, this);
    check(mpv_initialize(m_handle.get()));
    MidiStream::registerOn(m_handle.get());
    check(mpv_hook_add(m_handle.get(), LoadHook, "on_load", 0));
}

MpvController::~MpvController() = default;

void MpvController::setOption(const QByteArray &name, const QByteArray &value)
{
    check(mpv_set_option_string(m_handle.get(), name.constData(), value.constData()));
    if (name == "vo")
        m_usesRenderApi = value == "libmpv";
}

// Called on one of mpv's threads: only hand the work to the GUI thread.
void MpvController::onWakeup(void *context)
{
    try {
        auto *self = static_cast<MpvController *>(context);
        QMetaObject::invokeMethod(
            self, [self] { runHandler([self] { self->drainEvents(); }); }, Qt::QueuedConnection);
    } catch (...) {
        // Nothing may unwind into mpv; the next wakeup drains what is left.
    }
}

void MpvController::drainEvents()
{
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            emit fileLoaded();
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
            emit playbackRestarted();
        if (event->event_id == MPV_EVENT_IDLE)
            emit idle();
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY) {
            // Copied before a receiver can do anything that waits again.
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            const quint64 kind = event->reply_userdata & ReplyKind;
            const quint64 request = event->reply_userdata & ~ReplyKind;
            if (kind == RealReply) {
                const bool available = event->error >= 0 && property->format == MPV_FORMAT_DOUBLE;
                emit realRead(request, available, available ? *static_cast<const double *>(property->data) : 0);
            } else if (kind == TextReply) {
                const bool available = event->error >= 0 && property->format == MPV_FORMAT_STRING;
                const QString text =
                    available ? QString::fromUtf8(*static_cast<const char *const *>(property->data)) : QString();
                emit textRead(request, available, text);
            } else {
                const bool available = event->error >= 0 && property->format == MPV_FORMAT_INT64;
                const qint64 value = available ? *static_cast<const int64_t *>(property->data) : 0;
                emit numberRead(request, available, value);
            }
        }
        if (event->event_id != MPV_EVENT_HOOK)
            continue;
        // Copy before anything can wait again and free the event.
        const quint64 whichHook = event->reply_userdata;
        // mpv's number for this one run of the hook, which it waits to hear back.
        const quint64 run = static_cast<const mpv_event_hook *>(event->data)->id;
        if (whichHook == LoadHook)
            emit loadHook();
        // The file waits for this; it goes out whatever the receivers did.
        mpv_hook_continue(m_handle.get(), run);
    }
}

void MpvController::check(int status)
{
    if (status < 0)
        throw EOleException(QString::fromUtf8(mpv_error_string(status)));
}

bool MpvController::isUnavailable(int status)
{
    return status == MPV_ERROR_PROPERTY_UNAVAILABLE;
}

namespace {

// An argument array for mpv_command, alive as long as this is.
class Arguments final
{
public:
    explicit Arguments(const QStringList &args)
    {
        m_utf8.reserve(size_t(args.size()));
        for (const QString &arg : args)
            m_utf8.push_back(arg.toUtf8());
        m_argv.reserve(m_utf8.size() + 1);
        for (const QByteArray &arg : m_utf8)
            m_argv.push_back(arg.constData());
        m_argv.push_back(nullptr);
    }
    const char **argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_utf8;
    std::vector<const char *> m_argv;
};

} // namespace

void MpvController::command(const QStringList &args)
{
    Arguments arguments(args);
    check(mpv_command(m_handle.get(), arguments.argv()));
}

void MpvController::command(const QStringList &args, const MpvFileOptions &options)
{
    // Every string lives in utf8 until the command has run.
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(args.size() + 2 * options.size()));
    auto keep = [&utf8](const QString &text) {
        utf8.push_back(text.toUtf8());
        return const_cast<char *>(utf8.back().constData());
    };
    std::vector<mpv_node> values(size_t(options.size()));
    std::vector<char *> keys(size_t(options.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        keys[i] = keep(options[qsizetype(i)].first);
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = keep(options[qsizetype(i)].second);
    }
    mpv_node_list map{int(values.size()), values.data(), keys.data()};

    std::vector<mpv_node> items(size_t(args.size()) + 1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        items[size_t(i)].format = MPV_FORMAT_STRING;
        items[size_t(i)].u.string = keep(args[i]);
    }
    items.back().format = MPV_FORMAT_NODE_MAP;
    items.back().u.list = &map;
    mpv_node_list array{int(items.size()), items.data(), nullptr};
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &array;

    mpv_node result{};
    const int status = mpv_command_node(m_handle.get(), &node, &result);
    if (status >= 0)
        mpv_free_node_contents(&result);
    check(status);
}

void MpvController::commandUnchecked(const QStringList &args)
{
    Arguments arguments(args);
    mpv_command(m_handle.get(), arguments.argv());
}

bool MpvController::tryCommand(const QStringList &args)
{
    Arguments arguments(args);
    return mpv_command(m_handle.get(), arguments.argv()) >= 0;
}

QString MpvController::text(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString MpvController::text(qint64 value)
{
    return QString::number(value);
}

QString MpvController::text(double value)
{
    // Always with a "." whatever the locale.
    return QString::number(value);
}

QString MpvController::text(const QString &value)
{
    return value;
}

int MpvController::read(const char *name, bool &value) const
{
    int flag = 0;
    const int status = mpv_get_property(m_handle.get(), name, MPV_FORMAT_FLAG, &flag);
    value = flag != 0;
    return status;
}

int MpvController::read(const char *name, qint64 &value) const
{
    int64_t number = 0;
    const int status = mpv_get_property(m_handle.get(), name, MPV_FORMAT_INT64, &number);
    value = number;
    return status;
}

int MpvController::read(const char *name, double &value) const
{
    return mpv_get_property(m_handle.get(), name, MPV_FORMAT_DOUBLE, &value);
}

int MpvController::read(const char *name, QString &value) const
{
    char *string = nullptr;
    const int status = mpv_get_property(m_handle.get(), name, MPV_FORMAT_STRING, &string);
    const std::unique_ptr<char, void (*)(void *)> owned(string, &mpv_free);
    if (status >= 0)
        value = QString::fromUtf8(string);
    return status;
}

void MpvController::setText(const char *name, const QString &value)
{
    check(mpv_set_property_string(m_handle.get(), name, value.toUtf8().constData()));
}

void MpvController::requestNumber(const MpvProperty<qint64> &property, quint64 request)
{
    check(mpv_get_property_async(m_handle.get(), request, property.name, MPV_FORMAT_INT64));
}

void MpvController::requestReal(const MpvProperty<double> &property, quint64 request)
{
    check(mpv_get_property_async(m_handle.get(), request | RealReply, property.name, MPV_FORMAT_DOUBLE));
}

void MpvController::requestText(const MpvProperty<QString> &property, quint64 request)
{
    check(mpv_get_property_async(m_handle.get(), request | TextReply, property.name, MPV_FORMAT_STRING));
}

QString MpvController::playlistFilename(qint64 index) const
{
    const QByteArray name = "playlist/" + QByteArray::number(index) + "/filename";
    QString value;
    check(read(name.constData(), value));
    return value;
}

namespace {

// Owns a node that mpv filled in.
struct NodeContents {
    mpv_node node{};
    ~NodeContents() { mpv_free_node_contents(&node); }
};

const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

QString stringMember(const mpv_node &map, const char *key)
{
    const mpv_node *value = member(map, key);
    return value && value->format == MPV_FORMAT_STRING ? QString::fromUtf8(value->u.string) : QString();
}

} // namespace

QList<MpvTrack> MpvController::tracks() const
{
    NodeContents list;
    const int status = mpv_get_property(m_handle.get(), "track-list", MPV_FORMAT_NODE, &list.node);
    if (isUnavailable(status))
        return {};
    check(status);
    QList<MpvTrack> tracks;
    if (list.node.format != MPV_FORMAT_NODE_ARRAY)
        return tracks;
    for (int i = 0; i < list.node.u.list->num; ++i) {
        const mpv_node &entry = list.node.u.list->values[i];
        const mpv_node *id = member(entry, "id");
        const mpv_node *selected = member(entry, "selected");
        const mpv_node *external = member(entry, "external");
        MpvTrack track;
        track.id = id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : 0;
        track.type = stringMember(entry, "type");
        track.title = stringMember(entry, "title");
        track.lang = stringMember(entry, "lang");
        track.selected = selected && selected->format == MPV_FORMAT_FLAG && selected->u.flag;
        track.external = external && external->format == MPV_FORMAT_FLAG && external->u.flag;
        tracks.append(track);
    }
    return tracks;
}

QImage MpvController::picture() const
{
    Arguments arguments({QStringLiteral("screenshot-raw"), QStringLiteral("video")});
    NodeContents result;
    if (mpv_command_ret(m_handle.get(), arguments.argv(), &result.node) < 0)
        return {};
    const mpv_node *width = member(result.node, "w");
    const mpv_node *height = member(result.node, "h");
    const mpv_node *stride = member(result.node, "stride");
    const mpv_node *data = member(result.node, "data");
    // mpv gives "bgr0": in memory, as Qt's RGB32 lies on a little-endian machine.
    if (!width || !height || !stride || !data || width->format != MPV_FORMAT_INT64 ||
        height->format != MPV_FORMAT_INT64 || stride->format != MPV_FORMAT_INT64 ||
        data->format != MPV_FORMAT_BYTE_ARRAY || stringMember(result.node, "format") != QLatin1String("bgr0"))
        return {};
    const QImage view(static_cast<const uchar *>(data->u.ba->data), int(width->u.int64), int(height->u.int64),
                      qsizetype(stride->u.int64), QImage::Format_RGB32);
    return view.copy();
}

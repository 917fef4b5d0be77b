#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <type_traits>

struct mpv_handle;

// A libmpv property of value type T. Reads go in that type; writes go as
// text, the way mpv parses them from its command line.
template<class T>
struct MpvProperty {
    const char *name;
};

namespace Mpv {

inline constexpr MpvProperty<bool> Pause{"pause"};
inline constexpr MpvProperty<bool> Mute{"mute"};
inline constexpr MpvProperty<double> Volume{"volume"};
// Nothing loaded, or the last item gone.
inline constexpr MpvProperty<bool> IdleActive{"idle-active"};
// Unavailable while nothing is loaded.
inline constexpr MpvProperty<bool> EofReached{"eof-reached"};
inline constexpr MpvProperty<bool> KeepAspect{"keepaspect"};
inline constexpr MpvProperty<QString> AudioFilters{"af"};
// The playback speed, 1 for the file's own; it holds for the files after
// it too.
inline constexpr MpvProperty<double> Speed{"speed"};
inline constexpr MpvProperty<QString> VideoTrack{"vid"};
// A track id, "auto" or "no". Setting it while a file plays also sets it
// for the files after it.
inline constexpr MpvProperty<QString> AudioTrack{"aid"};
inline constexpr MpvProperty<qint64> PlaylistCount{"playlist-count"};
// -1 when no entry is current. A command that goes to another entry sets it
// at once, while the file it leaves may still be opening.
inline constexpr MpvProperty<qint64> PlaylistPos{"playlist-pos"};
// The entry whose file is opening or playing, -1 for none.
inline constexpr MpvProperty<qint64> PlaylistPlayingPos{"playlist-playing-pos"};
// The entry that playback starts at when it starts from idle.
inline constexpr MpvProperty<qint64> PlaylistStart{"playlist-start"};
// Unavailable while the current file shows no picture.
inline constexpr MpvProperty<qint64> CurrentVideoTrack{"current-tracks/video/id"};
// Unavailable while nothing is loaded.
inline constexpr MpvProperty<QString> Path{"path"};
// Where in the file the sound that is playing is, in seconds of the file;
// unavailable without sound.
inline constexpr MpvProperty<double> AudioPosition{"audio-pts"};
// Frames the video output dropped, and those it showed late, since the
// file opened.
inline constexpr MpvProperty<qint64> FrameDropCount{"frame-drop-count"};
inline constexpr MpvProperty<qint64> DelayedFrameCount{"vo-delayed-frame-count"};
// Seconds to the end of the file at the playback speed, as they will pass;
// unavailable while nothing is loaded.
inline constexpr MpvProperty<double> PlaytimeRemaining{"playtime-remaining"};
// Where the open file is, and how long it is, in seconds of the file;
// unavailable while nothing is loaded.
inline constexpr MpvProperty<double> TimePosition{"time-pos"};
inline constexpr MpvProperty<double> Duration{"duration"};

} // namespace Mpv

// Options that hold for one file only: name and value, neither parsed.
using MpvFileOptions = QList<QPair<QString, QString>>;

// One entry of mpv's track list.
struct MpvTrack {
    qint64 id = 0;
    // "video", "audio" or "sub".
    QString type;
    QString title;
    QString lang;
    bool selected = false;
    // From a file of its own (audio-files and the like).
    bool external = false;
};

// One libmpv client: the handle, its options, commands, properties and
// events. Every failure status raises EOleException with libmpv's own text.
// It lives on the GUI thread and does all its work there.
class MpvController final : public QObject
{
    Q_OBJECT

public:
    // options are "name=value" pairs (a bare name means "yes"), set after
    // our defaults and before mpv starts; a later one overrides an earlier.
    explicit MpvController(const QStringList &options, QObject *parent = nullptr);
    ~MpvController() override;

    // A start option in the constructor's form.
    template<class T>
    static QString option(const MpvProperty<T> &property, const std::type_identity_t<T> &value)
    {
        return QLatin1String(property.name) + u'=' + text(value);
    }

    // Raises EOleException for a failure status of any libmpv call.
    static void check(int status);

    // Any video output other than libmpv's render API draws elsewhere or
    // nowhere, and needs no GL from us.
    bool usesRenderApi() const { return m_usesRenderApi; }
    // For the render API, which lives with the widget that draws.
    mpv_handle *handle() const { return m_handle.get(); }

    // Goes as an argument array: a file name in it is only ever a file name.
    void command(const QStringList &args);
    // The same with a last argument of per-file options (loadfile's). They
    // go as a map of strings, so a value may hold ",", "=" or ":" and is
    // still one value.
    void command(const QStringList &args, const MpvFileOptions &options);
    // For commands whose status says nothing: af-command reports a failure
    // even when the filter took the value.
    void commandUnchecked(const QStringList &args);
    // For a caller with another way to the same end: false on failure.
    bool tryCommand(const QStringList &args);

    template<class T>
    T get(const MpvProperty<T> &property) const
    {
        T value{};
        check(read(property.name, value));
        return value;
    }
    template<class T>
    T get(const MpvProperty<T> &property, const std::type_identity_t<T> &whenUnavailable) const
    {
        T value{};
        const int status = read(property.name, value);
        if (isUnavailable(status))
            return whenUnavailable;
        check(status);
        return value;
    }
    template<class T>
    void set(const MpvProperty<T> &property, const std::type_identity_t<T> &value)
    {
        setText(property.name, text(value));
    }

    // Asks for a number without waiting for mpv's core. The GUI thread
    // draws mpv's pictures, and the core may be waiting for a picture to be
    // drawn: a read that waits for the core then holds both up until mpv
    // gives up on the picture (200 ms). The answer comes as numberRead with
    // the same request.
    void requestNumber(const MpvProperty<qint64> &property, quint64 request);
    // The same for a real number (realRead) and a text (textRead). A
    // request's number is below 2^62.
    void requestReal(const MpvProperty<double> &property, quint64 request);
    void requestText(const MpvProperty<QString> &property, quint64 request);

    // The file of one playlist entry.
    QString playlistFilename(qint64 index) const;
    // The tracks of the file that is open; none while nothing is.
    QList<MpvTrack> tracks() const;
    // The open file's picture as it shows now, at the video's own size;
    // a null image while none shows.
    QImage picture() const;

signals:
    // mpv's on_load hook: a file is about to open and has not yet built its
    // filters. mpv holds the file until the hook is answered, which happens
    // as soon as the receivers return. Receivers must not throw; a failure
    // is reported later, so that no error box holds the file up.
    void loadHook();
    // A file has opened, with its tracks chosen.
    void fileLoaded();
    // Playback has begun, or begun again after a seek: the first picture
    // and sound are ready, also while paused.
    void playbackRestarted();
    // Nothing is playing any more: stopped, or the playlist has run out.
    void idle();
    // The answer to requestNumber; available is false where mpv had no value.
    void numberRead(quint64 request, bool available, qint64 value);
    void realRead(quint64 request, bool available, double value);
    void textRead(quint64 request, bool available, const QString &value);

private:
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };

    static bool isUnavailable(int status);
    static QString text(bool value);
    static QString text(qint64 value);
    static QString text(double value);
    static QString text(const QString &value);
    int read(const char *name, bool &value) const;
    int read(const char *name, qint64 &value) const;
    int read(const char *name, double &value) const;
    int read(const char *name, QString &value) const;
    void setText(const char *name, const QString &value);
    void setOption(const QByteArray &name, const QByteArray &value);
    void drainEvents();
    static void onWakeup(void *context);

    std::unique_ptr<mpv_handle, HandleDeleter> m_handle;
    bool m_usesRenderApi = true;
};

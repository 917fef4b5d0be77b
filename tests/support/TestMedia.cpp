/*
 * Builds an ffmpeg command line from a TestMedia's fields, runs it, and puts the finished file at
 * the requested path. The picture and the two channels are three synthetic inputs that one filter
 * graph joins into a video and a stereo stream. ffmpeg writes into a scratch folder that goes when
 * make returns, and its output is copied to the target after ffmpeg has succeeded. Failures come
 * back as false, with the reason passed up through the error string.
 */
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString LatinFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
const QString ThaiFont = QStringLiteral("/usr/share/fonts/truetype/tlwg/Garuda-Bold.ttf");

// Returns false in every case, so that a caller can set the reason and leave in one statement; a
// null error drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// One character of the Thai block is enough, so a mixed title is drawn wholly in the Thai font.
bool holdsThai(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
}

QString channelSource(int hz, const TestMedia &media)
{
    // Both branches give the same rate and length, so a silent channel still lasts as long as its
    // partner. By default the left one is sine=frequency=440:sample_rate=44100:duration=3.
    if (hz == 0)
        return QStringLiteral("anullsrc=channel_layout=mono:sample_rate=%1:duration=%2")
            .arg(media.sampleRate)
            .arg(media.seconds);
    return QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
        .arg(hz)
        .arg(media.sampleRate)
        .arg(media.seconds);
}

} // namespace

bool TestMedia::make(const QString &path, QString *error) const
{
    QTemporaryDir work;
    if (!work.isValid())
        return fail(error, QStringLiteral("cannot make a scratch folder"));
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool avi = suffix == QLatin1String("avi");

    // The untitled picture passes through unchanged, but it needs the label [v] all the same,
    // since -map asks for it.
    QString video = QStringLiteral("[0:v]null[v]");
    if (!title.isEmpty()) {
        const QString font = holdsThai(title) ? ThaiFont : LatinFont;
        if (!QFileInfo(font).isReadable())
            return fail(error, QStringLiteral("missing font %1 (run scripts/setup.sh)").arg(font));
        // The title goes through a file, so that quotes, "%" and "#" need no
        // escaping in the filter graph; expansion=none keeps "%" literal.
        QFile text(work.filePath(QStringLiteral("title.txt")));
        if (!text.open(QIODevice::WriteOnly) || text.write(title.toUtf8()) < 0)
            return fail(error, QStringLiteral("cannot write %1").arg(text.fileName()));
        // Closing flushes the buffered title to disk before ffmpeg, a separate process, reads it.
        text.close();
        video = QStringLiteral("[0:v]drawtext=fontfile=%1:textfile=%2:expansion=none:fontsize=28:fontcolor=white:"
                               "box=1:boxcolor=black@0.6:boxborderw=6:x=(w-text_w)/2:y=h-text_h-24[v]")
                    .arg(font, text.fileName());
    }

    // ffmpeg picks the container by this name's suffix, so the scratch file carries the target's.
    const QString scratch = work.filePath(QStringLiteral("media.") + suffix);
    // The order of the inputs matters: the graph knows the colour as 0, the left tone as 1 and the
    // right one as 2. The defaults give color=c=#ff0000:s=32x24:r=5:d=3.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
                         .arg(colour.name())
                         .arg(size.width())
                         .arg(size.height())
                         .arg(framesPerSecond)
                         .arg(seconds),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), channelSource(leftHz, *this),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), channelSource(rightHz, *this),
                     QStringLiteral("-filter_complex"),
                     video + QStringLiteral(";[1:a][2:a]join=inputs=2:channel_layout=stereo[a]"),
                     QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("[a]")};
    // The yuv420p of the H.264 branch halves the colour planes both ways, so that branch needs an
    // even width and height.
    if (avi)
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("4");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (pcmSound)
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    else
        args << QStringLiteral("-c:a") << (avi ? QStringLiteral("libmp3lame") : QStringLiteral("aac"))
             << QStringLiteral("-b:a") << QStringLiteral("96k");
    args << QStringLiteral("-shortest") << scratch;

    QString why;
    if (!runFfmpeg(args, &why))
        return fail(error, QStringLiteral("could not make %1: %2").arg(path, why));

    // Saved beside the target and renamed over it, so an interrupted run
    // never leaves a half file that a later run would take as made.
    QFile made(scratch);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !made.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot place %1").arg(path));
    QSaveFile target(path);
    // A short write or failed commit leaves the target as it was, because QSaveFile replaces it
    // only in commit.
    if (!target.open(QIODevice::WriteOnly) || target.write(made.readAll()) != made.size() || !target.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, target.errorString()));
    return true;
}

bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     args);
    if (!ffmpeg.waitForStarted(30000))
        return fail(error, QStringLiteral("cannot run ffmpeg: %1 (run scripts/setup.sh)").arg(ffmpeg.errorString()));
    // The exit code means something only after a normal exit, so that is checked first. A run past
    // five minutes counts as failed.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return fail(error, QStringLiteral("ffmpeg failed: %1")
                               .arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed()));
    return true;
}

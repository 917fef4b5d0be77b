// Makes the demo library's songs (tests/support/demo-songs.txt) into a VIDEO
// folder, for scripts/make-demo-media.sh. The real-display suite makes the
// same songs through the same code.
#include "DemoSongs.h"
#include "MidiSongs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

// Turns the command line into song files and an exit code. One string, error, carries the outcome:
// while it is empty the karaoke songs may follow the demo songs, and at the end it decides between
// exit code 0 and 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes the demo songs that are not there yet."));
    parser.addHelpOption();
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("The song table."),
                                   QStringLiteral("file"), demoSongTable());
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Each song's length."),
                                     QStringLiteral("seconds"), QStringLiteral("6"));
    const QCommandLineOption rate(QStringLiteral("fps"), QStringLiteral("Frames per second."),
                                  QStringLiteral("fps"), QStringLiteral("25"));
    parser.addOptions({table, seconds, rate});
    parser.addPositionalArgument(QStringLiteral("VIDEO"), QStringLiteral("The folder to make the songs in."));
    parser.process(app);
    // showHelp ends the process, here with exit code 2, so every first() below has an element to
    // return.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QString error;
    QStringList made;
    const auto songs = readDemoSongs(parser.value(table), &error);
    bool secondsOk = false, rateOk = false;
    const double length = parser.value(seconds).toDouble(&secondsOk);
    // toInt takes whole numbers only: "--fps 29.97" is refused, while "--seconds 2.5" passes as a
    // double.
    const int fps = parser.value(rate).toInt(&rateOk);
    // A bad number replaces any message from reading the table. If songs is empty or makeDemoSongs
    // returns false, neither body runs and error keeps what it held.
    if (!secondsOk || !rateOk || length <= 0 || fps <= 0)
        error = QStringLiteral("--seconds and --fps take positive numbers");
    else if (songs && makeDemoSongs(*songs, parser.positionalArguments().first(), length, fps, &error, &made))
        error.clear();
    // And a Thai MIDI karaoke song, as an NCN song and as a .kar.
    if (error.isEmpty() && !QFileInfo::exists(parser.positionalArguments().first() + QStringLiteral("/Thai MIDI.kar")))
        made += MidiSongs::writeSongs(parser.positionalArguments().first());
    // Printed before error is looked at, so paths already in the list are named even when the run
    // ends with 1.
    for (const QString &path : std::as_const(made))
        std::printf("made %s\n", qPrintable(path));
    if (error.isEmpty())
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
}

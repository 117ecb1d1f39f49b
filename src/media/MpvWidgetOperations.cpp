// The operations of MpvWidget beyond plain playback: stepping, loops, tracks, chapters, the
// statistics overlay, screenshots, disc folders and the logo.
#include "media/MpvWidget.h"

#include "media/LogoDrawer.h"
#include "media/MpvController.h"
#include "media/MpvProperties.h"
#include "media/MpvVideoWindow.h"
#include "media/PlayerValue.h"

#include <QDebug>
#include <QDir>
#include <QImage>

namespace {

// Turns the ASCII name constants of MpvCommand and MpvProperty into the QString the controller's
// calls take.
QString mpvName(const char* text)
{
    return QString::fromLatin1(text);
}

// Pages 1 and 2 are the statistics overlay's pages; 0 and any other value mean the overlay is off.
bool isStatsPage(int page)
{
    return page == 1 || page == 2;
}

// Mode 1 keeps subtitles in the picture; any mode other than 1 or 2 falls back to the bare video
// frame.
QString screenshotModeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("subtitles");
    case 2:
        return QStringLiteral("window");
    default:
        return QStringLiteral("video");
    }
}

} // namespace

void MpvWidget::stopPlayback()
{
    emit ctrlCommand(mpvName(MpvCommand::Stop));
}

void MpvWidget::stepFrame()
{
    emit ctrlCommand(mpvName(MpvCommand::FrameStep));
}

void MpvWidget::stepFrameBack()
{
    emit ctrlCommand(mpvName(MpvCommand::FrameBackStep));
}

void MpvWidget::seekRelative(double offset, bool exact)
{
    // Without "exact", mpv may land on a nearby keyframe instead of the precise offset.
    QVariantList params{mpvName(MpvCommand::Seek), offset};
    if (exact)
        params.append(QStringLiteral("exact"));
    emit ctrlCommand(params);
}

void MpvWidget::seekAbsolute(double seconds)
{
    // Goes to the controller by a direct call rather than through the ctrlCommand signal the other
    // commands use.
    m_controller->command(QVariantList{mpvName(MpvCommand::Seek), seconds, QStringLiteral("absolute")});
}

void MpvWidget::setMuted(bool muted)
{
    sendPropertyAsync(mpvName(MpvProperty::Mute), muted);
}

void MpvWidget::setAbLoop(double a, double b)
{
    // A negative bound becomes "no", which clears that loop point; setAbLoop(-1, 10) leaves A
    // unset and sets B to 10 s.
    const auto bound = [](double seconds) {
        return seconds < 0 ? QVariant(QStringLiteral("no")) : QVariant(seconds);
    };
    sendPropertyAsync(mpvName(MpvProperty::AbLoopA), bound(a));
    sendPropertyAsync(mpvName(MpvProperty::AbLoopB), bound(b));
}

void MpvWidget::selectAudioTrack(int64_t id)
{
    sendPropertyAsync(mpvName(MpvProperty::AudioId), QVariant(static_cast<qlonglong>(id)));
}

void MpvWidget::selectSubtitleTrack(int64_t id)
{
    sendPropertyAsync(mpvName(MpvProperty::SubtitleId), QVariant(static_cast<qlonglong>(id)));
}

void MpvWidget::selectVideoTrack(int64_t id)
{
    sendPropertyAsync(mpvName(MpvProperty::VideoId), QVariant(static_cast<qlonglong>(id)));
}

bool MpvWidget::jumpToChapter(int64_t chapter)
{
    // Success is read as an invalid reply from setPropertyBlocking, so any valid reply makes this
    // return false.
    return !setPropertyBlocking(mpvName(MpvProperty::Chapter), QVariant(static_cast<qlonglong>(chapter)))
                .isValid();
}

int64_t MpvWidget::currentChapter()
{
    // -1 is returned when the reply cannot be read as an integer, such as when no file is open.
    return PlayerValue::toInt64(readProperty(mpvName(MpvProperty::Chapter)), -1);
}

QString MpvWidget::currentMediaTitle()
{
    return PlayerValue::toText(readProperty(mpvName(MpvProperty::MediaTitle)));
}

QString MpvWidget::libraryVersion()
{
    return PlayerValue::toText(readProperty(mpvName(MpvProperty::MpvVersion)));
}

bool MpvWidget::atEndOfFile()
{
    return PlayerValue::toBool(readProperty(mpvName(MpvProperty::EofReached)), false);
}

void MpvWidget::addSubtitleFile(const QString& file)
{
    emit ctrlCommand(QStringList{mpvName(MpvCommand::SubAdd), file});
}

void MpvWidget::showOsdText(const QString& text)
{
    // The statistics overlay owns the OSD while it is shown.
    if (isStatsPage(m_overlayPage))
        return;
    // The last argument is how long mpv shows the text, in milliseconds.
    emit ctrlCommand(QStringList{mpvName(MpvCommand::ShowText), text, QStringLiteral("1000")});
}

void MpvWidget::setStatsOverlayPage(int page)
{
    // The overlay is toggled only when moving between off and a stats page: 0→1 switches it on,
    // 1→2 only changes the page, 2→0 switches it off; statistics are observed only while it is on.
    if (isStatsPage(page) != isStatsPage(m_overlayPage)) {
        qDebug() << "toggling stats page";
        observeStatistics(isStatsPage(page));
        emit ctrlCommand(
            QStringList{mpvName(MpvCommand::ScriptBinding), QStringLiteral("stats/display-stats-toggle")});
    }
    if (isStatsPage(page)) {
        qDebug().noquote() << QStringLiteral("setting page to ") + QString::number(page);
        emit ctrlCommand(QStringList{mpvName(MpvCommand::ScriptBinding),
                                     QStringLiteral("stats/display-page-%1").arg(page)});
    }
    // Stored after the comparison above, which needs the previous page.
    m_overlayPage = page;
}

void MpvWidget::nextStatsOverlayPage()
{
    // Cycles 0→1→2→0; a page above 2 goes back to 0.
    setStatsOverlayPage(m_overlayPage < 2 ? m_overlayPage + 1 : 0);
}

void MpvWidget::openDiscFolder(const QString& dir)
{
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Names are matched case-sensitively against the folder's entries, hidden ones included; DVD
    // markers win over Blu-ray ones, and a folder with neither is not opened at all.
    if (entries.contains(QStringLiteral("VIDEO_TS")) || entries.contains(QStringLiteral("AUDIO_TS")))
        openMedia(dir + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"));
    else if (entries.contains(QStringLiteral("BDMV")) || entries.contains(QStringLiteral("AACS")))
        openMedia(QStringLiteral("bluray://") + dir);
}

void MpvWidget::saveScreenshot(const QString& file, int mode)
{
    if (mode == 2) {
        // Mode 2 saves the video surface's own picture instead of asking mpv, and only warns if
        // writing fails.
        if (!grabFramebuffer().save(file))
            qWarning().noquote() << QStringLiteral("could not save the screenshot to ") + file;
        return;
    }
    emit ctrlCommand(QStringList{mpvName(MpvCommand::ScreenshotToFile), file, screenshotModeName(mode)});
}

void MpvWidget::replaceLogo(const QString& file)
{
    LogoDrawer* logo = m_videoWindow->logo();
    logo->setPicturePath(file);
    // The new picture is laid out for the surface's current size at once, since no resize may
    // follow; a repaint is needed only while the logo is visible.
    logo->layoutForSize(m_videoWindow->width(), m_videoWindow->height());
    if (m_videoWindow->isLogoShown())
        m_videoWindow->update();
}

void MpvWidget::setLogoColor(const QColor& color)
{
    m_videoWindow->logo()->setBackgroundColor(color);
}

void MpvWidget::setLogoVisible(bool visible)
{
    m_videoWindow->setLogoShown(visible);
}

void MpvWidget::setDebugTrace(bool enabled)
{
    m_traceEnabled = enabled;
}

void MpvWidget::setMpvLogLevel(const QString& level)
{
    emit ctrlSetLogLevel(level);
}

QList<AudioDevice> MpvWidget::listAudioDevices()
{
    // Blocks on the controller's thread to read the device list, then converts it to AudioDevice
    // values.
    return AudioDevice::fromList(PlayerValue::toList(readProperty(mpvName(MpvProperty::AudioDeviceList))));
}

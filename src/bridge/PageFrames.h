#pragma once

#include "bridge/PageFrame.h"

#include <QNetworkAccessManager>
#include <QPointer>

// The process-wide page frames and library state the bridge instances share. Everything
// here is used from the GUI thread only.
namespace PageFrames {

PageFrame* mainFrame();
PageFrame* dataFrame();
PageFrame* paragraphFrame();
void setMainFrame(PageFrame* frame);
void setDataFrame(PageFrame* frame);
void setParagraphFrame(PageFrame* frame);

// Clears every slot that still names frame (a frame going away).
void forget(PageFrame* frame);

QNetworkAccessManager* dataNetworkManager();
void setDataNetworkManager(QNetworkAccessManager* manager);

bool libraryReady();
void setLibraryReady(bool ready);

} // namespace PageFrames

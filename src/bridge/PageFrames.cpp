/*
 * Keeps the process-wide page frames, the data page's network manager and the library-ready flag
 * in one shared record, read and written through plain getters and setters. Frames are held as raw
 * pointers, so a frame going away must be passed to forget; the manager is held as a QPointer and
 * reads as null once that object is destroyed.
 */
#include "bridge/PageFrames.h"

namespace PageFrames {

namespace {
struct SharedState
{
    PageFrame* main = nullptr;
    PageFrame* data = nullptr;
    PageFrame* paragraph = nullptr;
    QPointer<QNetworkAccessManager> dataNetworkManager;
    bool libraryReady = false;
};

SharedState& state()
{
    // A function-local static is built on the first call, so callers in other files never depend
    // on static initialisation order.
    static SharedState shared;
    return shared;
}
} // namespace

PageFrame* mainFrame()
{
    return state().main;
}
PageFrame* dataFrame()
{
    return state().data;
}
PageFrame* paragraphFrame()
{
    return state().paragraph;
}
void setMainFrame(PageFrame* frame)
{
    state().main = frame;
}
void setDataFrame(PageFrame* frame)
{
    state().data = frame;
}
void setParagraphFrame(PageFrame* frame)
{
    state().paragraph = frame;
}

void forget(PageFrame* frame)
{
    // All three slots are checked, so a frame set as both main and data page is cleared from both.
    for (PageFrame** slot : {&state().main, &state().data, &state().paragraph}) {
        if (*slot == frame)
            *slot = nullptr;
    }
}

QNetworkAccessManager* dataNetworkManager()
{
    return state().dataNetworkManager;
}
void setDataNetworkManager(QNetworkAccessManager* manager)
{
    state().dataNetworkManager = manager;
}

bool libraryReady()
{
    return state().libraryReady;
}
void setLibraryReady(bool ready)
{
    state().libraryReady = ready;
}

} // namespace PageFrames

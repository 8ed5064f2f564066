#pragma once

// The kiosk video overlay: plays one video file, looping, with libmpv's
// software renderer into an image that the component paints scaled to fit
// on black. A file libmpv cannot play leaves the overlay black and writes
// one line.
//
// Threads: libmpv decodes on threads of its own and tells us through two
// callbacks (a new frame is due, an event is waiting) that only post to the
// message thread; every post carries a weak token, so one that arrives after
// the overlay is gone does nothing. Rendering, events and painting run on
// the message thread. The destructor frees the render context first, which
// waits out libmpv's callbacks, then the player.

#include <atomic>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

struct mpv_handle;
struct mpv_render_context;

namespace Zelo::Vemo::GUI
{

class KioskVideo : public juce::Component
{
public:
    KioskVideo();
    ~KioskVideo() override;

    KioskVideo (const KioskVideo&) = delete;
    KioskVideo& operator= (const KioskVideo&) = delete;

    // Opens the file for playing (paused at its start). False, with a log
    // line, when libmpv cannot be set up or the file does not exist; a file
    // that exists but does not decode is reported when it is played.
    bool open (const juce::File& file);
    bool isOpen() const { return player != nullptr; }

    void play();
    void stop();
    void setPosition (double seconds);

    // What the overlay shows and has shown, for its owner and its tests.
    int getFramesRendered() const { return framesRendered; }
    bool hasFailed() const { return failed; }
    const juce::Image& getFrame() const { return frame; }

    void paint (juce::Graphics& g) override;

private:
    struct Token
    {
        KioskVideo* owner;
    };

    static void onWakeup (void* context);
    static void onRenderUpdate (void* context);
    void drainEvents();
    void renderFrame();
    void close();

    mpv_handle* player = nullptr;
    mpv_render_context* renderContext = nullptr;
    // Lives as long as the overlay; libmpv's threads only read weakToken,
    // which is set before libmpv starts and never changed while it runs.
    std::shared_ptr<Token> token;
    std::weak_ptr<Token> weakToken;
    // Set by libmpv's threads, cleared when the message thread took the post.
    std::atomic<bool> renderPosted { false };
    std::atomic<bool> eventsPosted { false };
    juce::Image frame;
    juce::String fileName;
    int framesRendered = 0;
    bool failed = false;
};

} // namespace Zelo::Vemo::GUI

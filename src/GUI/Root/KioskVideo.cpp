/*
 * Plays a video file through libmpv and copies each frame that falls due into an image, which
 * paint draws. open builds the player and its software render context and then queues the file;
 * play, stop and setPosition queue requests and do nothing without a player. libmpv's two
 * callbacks hop to the message thread, where drainEvents looks for a playback error and
 * renderFrame fills the image. close takes everything down and serves the destructor, a reopening
 * and a failed setup alike.
 */
#include "GUI/Root/KioskVideo.h"

#include <cstring>

#include <mpv/client.h>
#include <mpv/render.h>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

KioskVideo::KioskVideo()
    : token (std::make_shared<Token> (Token { this })), weakToken (token)
{
    // paint fills the whole area with black, as opaque promises, so the framework need not draw
    // what lies behind.
    setOpaque (true);
    // Clicks fall through to the views beneath even while the video covers them.
    setInterceptsMouseClicks (false, false);
}

KioskVideo::~KioskVideo()
{
    // libmpv is shut down while the token still lives; dropping the token afterwards leaves posts
    // still in the queue with nothing to lock.
    close();
    token.reset();
}

// Each pointer is cleared once freed, so a second call, or one after a half-finished open, skips
// what is already gone.
void KioskVideo::close()
{
    // The render context first: once it is freed no update callback runs,
    // and the player it renders may go.
    if (renderContext != nullptr)
    {
        mpv_render_context_set_update_callback (renderContext, nullptr, nullptr);
        mpv_render_context_free (renderContext);
        renderContext = nullptr;
    }
    if (player != nullptr)
    {
        mpv_set_wakeup_callback (player, nullptr, nullptr);
        mpv_terminate_destroy (player);
        player = nullptr;
    }
}

bool KioskVideo::open (const juce::File& file)
{
    close();
    failed = false;
    frame = {};
    fileName = file.getFullPathName();
    if (! file.existsAsFile())
    {
        ZeLib::log ("Kiosk video cannot be played: {} (no such file)", fileName.toStdString());
        failed = true;
        return false;
    }

    player = mpv_create();
    if (player == nullptr)
    {
        ZeLib::log ("Kiosk video cannot be played: {} (libmpv could not be set up)", fileName.toStdString());
        failed = true;
        return false;
    }
    // The options go in before mpv_initialize. With vo set to libmpv the pictures go to the render
    // context instead of a window of the player's own.
    mpv_set_option_string (player, "vo", "libmpv");
    mpv_set_option_string (player, "hwdec", "no");
    mpv_set_option_string (player, "terminal", "no");
    mpv_set_option_string (player, "loop-file", "inf");
    mpv_set_option_string (player, "pause", "yes");
    // JACK is tried before ALSA; when neither opens, the null output lets the video run on without
    // sound.
    mpv_set_option_string (player, "ao", "jack,alsa");
    mpv_set_option_string (player, "audio-fallback-to-null", "yes");
    mpv_set_option_string (player, "input-default-bindings", "no");
    mpv_set_option_string (player, "osc", "no");

    mpv_render_param params[] = { { MPV_RENDER_PARAM_API_TYPE, const_cast<char*> (MPV_RENDER_API_TYPE_SW) },
                                  { MPV_RENDER_PARAM_INVALID, nullptr } };
    if (mpv_initialize (player) < 0 || mpv_render_context_create (&renderContext, player, params) < 0)
    {
        ZeLib::log ("Kiosk video cannot be played: {} (libmpv could not be set up)", fileName.toStdString());
        // A failed setup leaves no context to free, so the pointer is cleared before close looks
        // at it.
        renderContext = nullptr;
        close();
        failed = true;
        return false;
    }
    mpv_set_wakeup_callback (player, &KioskVideo::onWakeup, this);
    mpv_render_context_set_update_callback (renderContext, &KioskVideo::onRenderUpdate, this);

    const auto path = fileName.toStdString();
    const char* command[] = { "loadfile", path.c_str(), nullptr };
    // Loading runs in the background: true means only that the request was made, and a decoding
    // error arrives later in drainEvents.
    mpv_command_async (player, 0, command);
    return true;
}

void KioskVideo::play()
{
    if (player == nullptr)
        return;
    int paused = 0;
    mpv_set_property_async (player, 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void KioskVideo::stop()
{
    if (player == nullptr)
        return;
    int paused = 1;
    mpv_set_property_async (player, 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void KioskVideo::setPosition (double seconds)
{
    if (player == nullptr)
        return;
    const auto position = juce::String (seconds).toStdString();
    const char* command[] = { "seek", position.c_str(), "absolute", nullptr };
    mpv_command_async (player, 0, command);
}

// Both callbacks run on libmpv's threads: they post at most one call at a
// time and touch nothing else.
void KioskVideo::onWakeup (void* context)
{
    auto* self = static_cast<KioskVideo*> (context);
    // exchange returns the old value: the first wakeup sees false and posts, later ones see true
    // and leave until that post is taken.
    if (self->eventsPosted.exchange (true))
        return;
    juce::MessageManager::callAsync ([weak = self->weakToken] {
        if (auto alive = weak.lock())
        {
            // Cleared before draining, so an event that arrives during the drain posts again;
            // cleared afterwards, its wakeup could be lost.
            alive->owner->eventsPosted = false;
            alive->owner->drainEvents();
        }
    });
}

void KioskVideo::onRenderUpdate (void* context)
{
    auto* self = static_cast<KioskVideo*> (context);
    if (self->renderPosted.exchange (true))
        return;
    juce::MessageManager::callAsync ([weak = self->weakToken] {
        if (auto alive = weak.lock())
        {
            alive->owner->renderPosted = false;
            alive->owner->renderFrame();
        }
    });
}

void KioskVideo::drainEvents()
{
    // One post can stand for several events, so the queue is read until empty. The timeout of 0
    // keeps the message thread from waiting.
    while (player != nullptr)
    {
        auto* event = mpv_wait_event (player, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_END_FILE)
        {
            const auto* end = static_cast<const mpv_event_end_file*> (event->data);
            if (end != nullptr && end->reason == MPV_END_FILE_REASON_ERROR && ! failed)
            {
                failed = true;
                frame = {};
                ZeLib::log ("Kiosk video cannot be played: {} ({})", fileName.toStdString(), mpv_error_string (end->error));
                repaint();
            }
        }
    }
}

void KioskVideo::renderFrame()
{
    if (renderContext == nullptr)
        return;
    // The callback can also come without a new frame; the flag tells whether there is one to draw.
    if ((mpv_render_context_update (renderContext) & MPV_RENDER_UPDATE_FRAME) == 0)
        return;

    // Before the first layout the component has no size, and an image needs at least 1 x 1 pixels.
    const int width = juce::jmax (1, getWidth());
    const int height = juce::jmax (1, getHeight());
    if (! frame.isValid() || frame.getWidth() != width || frame.getHeight() != height)
        frame = juce::Image (juce::Image::ARGB, width, height, true);

    {
        juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
        int size[2] = { width, height };
        size_t stride = static_cast<size_t> (pixels.lineStride);
        char format[] = "bgr0";
        mpv_render_param params[] = { { MPV_RENDER_PARAM_SW_SIZE, size },
                                      { MPV_RENDER_PARAM_SW_FORMAT, format },
                                      { MPV_RENDER_PARAM_SW_STRIDE, &stride },
                                      { MPV_RENDER_PARAM_SW_POINTER, pixels.data },
                                      { MPV_RENDER_PARAM_INVALID, nullptr } };
        if (mpv_render_context_render (renderContext, params) < 0)
            return;
        // libmpv leaves the fourth byte undefined; the framework's pixels are
        // premultiplied ARGB, so every pixel is made opaque.
        for (int y = 0; y < height; ++y)
        {
            // Four bytes make a pixel, so x = 2 sets byte 11 of the row.
            auto* line = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x)
                line[x * 4 + 3] = 0xff;
        }
    }
    ++framesRendered;
    repaint();
}

void KioskVideo::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (frame.isValid() && ! failed)
        g.drawImage (frame, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

} // namespace Zelo::Vemo::GUI

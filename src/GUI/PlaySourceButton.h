#pragma once

// A round button that plays an audio file as a preview and stops it again;
// starting one preview stops every other. The preview is a transport source
// mixed by the application's preview player on the audio device thread; its
// start, stop and state changes use the transport's own locking, and its
// change messages arrive on the message thread, where this button lives.

#include <memory>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/ModelServices.h"

namespace Zelo::Vemo::GUI
{

class PlaySourceButton : public juce::Button, private juce::ChangeListener
{
public:
    enum class TransportState
    {
        Stopped = 0,
        Starting = 1,
        Playing = 2,
        Stopping = 3
    };

    // The preview player may be null (the button then plays nothing).
    PlaySourceButton (PreviewSources* previews, juce::Colour iconColour);
    ~PlaySourceButton() override;

    // Opens the file for the preview through the checked audio reader; a
    // file it does not take (no format reads it, or its header claims too
    // much or an unplayable rate) keeps the previous preview, with a line.
    void setSource (const juce::File& file);
    void setColour (juce::Colour c);
    using juce::Component::setColour;

    TransportState getState() const { return state; }
    juce::Colour getBodyColour() const { return colour; }
    juce::Colour getOverColour() const { return overColour; }
    juce::Colour getDownColour() const { return downColour; }
    const std::shared_ptr<juce::AudioTransportSource>& getTransport() const { return transport; }

    void mouseDown (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics& g, bool over, bool down) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    TransportState state = TransportState::Stopped;
    PreviewSources* previews;
    juce::Colour iconColour;
    juce::Colour colour { 0xff222222 }, overColour, downColour;
    std::unique_ptr<juce::Drawable> playIcon;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::shared_ptr<juce::AudioTransportSource> transport;
};

} // namespace Zelo::Vemo::GUI

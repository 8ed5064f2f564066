/*
 * Talks to a board over a pair of MIDI ports, making blocking calls out of SysEx messages and
 * their replies. A sending method resets the reply flags, sets awaiting, sends, and sleeps in
 * waitFor; parseSysEx, called from the input callback, checks the answer against awaiting and
 * packetNumber, sets a flag and wakes it. replyLock guards this shared state and is released
 * before sending, because a reply may arrive on the same thread from within the send. The input
 * must be started, or no reply arrives.
 */
#include "HW/MidiDevice.h"

#include <algorithm>
#include <chrono>

#include "HW/SysExCodec.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

using Zelo::ZeLib::log;

MidiDevice::~MidiDevice()
{
    disconnect();
}

bool MidiDevice::connect (const CombinedMidiDeviceInfo& pair, bool startInputNow)
{
    disconnect();

    portName = pair.key;
    input.open (pair.input.identifier, this);
    if (pair.output.identifier.isNotEmpty())
        output = getMidiBackend().openOutput (pair.output.identifier);

    // disconnect does nothing unless connected is set, so a pair of which just one side opened has
    // to be closed here.
    if (! input.isOpen() || output == nullptr)
    {
        input.close();
        output.reset();
        log ("Could not connect to {}", pair.name);
        return false;
    }

    connected = true;
    connectedName = pair.input.name.toStdString();
    if (startInputNow)
        startInput();
    log ("Connected to {}", pair.name);
    return true;
}

void MidiDevice::startInput()
{
    if (connected)
        input.start();
}

void MidiDevice::stopInput()
{
    input.stop();
}

void MidiDevice::disconnect()
{
    if (! connected || ! input.isOpen() || output == nullptr)
        return;

    log ("Disconnecting from {}", connectedName);
    connected = false;
    input.close();
    output.reset();
}

bool MidiDevice::sendMessage (const std::vector<uint8_t>& bytes)
{
    if (output == nullptr)
        return false;
    output->sendMessageNow (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()), 0.0));
    return true;
}

// Once this has run, a late ack, nak or end of file no longer changes the flags, so the caller can
// read its result afterwards.
void MidiDevice::finishAwaiting()
{
    std::lock_guard<std::mutex> lock (replyLock);
    awaiting = Awaiting::nothing;
}

// Returns false on a timeout as well as on a nak. The condition is tested before sleeping, so a
// reply that came during the send is not lost. A timeout of 0 or less waits without limit.
bool MidiDevice::waitFor (const std::function<bool()>& mustGoOn)
{
    std::unique_lock<std::mutex> lock (replyLock);
    const auto finished = [&] { return ! mustGoOn(); };

    if (timeout > 0.0)
    {
        // A limit beyond a day (up to +inf) waits a day: the conversion to the
        // clock's nanoseconds and the deadline both stay inside their range.
        constexpr double longestWaitMs = 24.0 * 60.0 * 60.0 * 1000.0;
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double, std::milli> (std::min (timeout, longestWaitMs)));
        if (! replyChanged.wait_until (lock, std::chrono::steady_clock::now() + limit, finished))
            return false;
    }
    else
    {
        replyChanged.wait (lock, finished);
    }

    return ! nak.load();
}

bool MidiDevice::sendDumpHeader (const std::string& name)
{
    {
        // The state is set before sending; an answer that arrived while awaiting was still nothing
        // would be ignored.
        std::lock_guard<std::mutex> lock (replyLock);
        ack = false;
        nak = false;
        packetNumber = 0;
        awaiting = Awaiting::ack;
    }

    bool ok = sendMessage (SysEx::makeDumpHeader (name));
    ok = ok && waitFor ([this] { return ! ack.load() && ! nak.load(); });
    finishAwaiting();
    return ok && ack.load();
}

bool MidiDevice::sendDumpData (const std::vector<uint8_t>& bytes)
{
    return sendDumpData (bytes.data(), bytes.size());
}

bool MidiDevice::sendDumpData (const uint8_t* data, size_t size)
{
    uint64_t number = 0;
    size_t offset = 0;
    bool ok = true;

    // An empty payload still makes one (empty) packet.
    do
    {
        // The last packet takes what is left: a payload of two full packets plus one byte goes out
        // as three packets, the last holding one byte. Each must be acknowledged before the next
        // is sent.
        const auto count = std::min (SysEx::maxPacketBytes, size - offset);
        SysEx::makeDataPacket (static_cast<uint8_t> (number), data == nullptr ? nullptr : data + offset, count, packetScratch);

        {
            // parseSysEx compares the ack with this number, so it has to be updated together with
            // the cleared flags.
            std::lock_guard<std::mutex> lock (replyLock);
            packetNumber = number;
            ack = false;
            nak = false;
            awaiting = Awaiting::ack;
        }

        ok = sendMessage (packetScratch);
        ok = ok && waitFor ([this] { return ! ack.load() && ! nak.load(); });
        ok = ok && ack.load();

        offset += count;
        number = SysEx::nextPacketNumber (number);
    } while (ok && offset < size);

    finishAwaiting();
    return ok;
}

bool MidiDevice::sendEndOfFile()
{
    sendMessage (SysEx::makeEndOfFile());
    return true;
}

bool MidiDevice::sendDumpRequest (const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock (replyLock);
        endOfFile = false;
        nak = false;
        packetNumber = 0;
        // Whatever an earlier request left behind is not this one's answer.
        replyBuffer.clear();
        awaiting = Awaiting::reply;
    }

    bool ok = sendMessage (SysEx::makeDumpRequest (name));
    // A request ends at the end of file, not at the first data packet. An end of file without data
    // is a success with an empty reply.
    ok = ok && waitFor ([this] { return ! endOfFile.load() && ! nak.load(); });
    finishAwaiting();
    return ok;
}

bool MidiDevice::sendWithTimeout (const std::string& name, const std::vector<uint8_t>& bytes, double timeoutMs)
{
    return sendWithTimeout (name, bytes.data(), bytes.size(), timeoutMs);
}

bool MidiDevice::sendWithTimeout (const std::string& name, const uint8_t* data, size_t size, double timeoutMs)
{
    setTimeout (timeoutMs);
    if (! sendDumpHeader (name))
        return false;
    // With size 0 no data packet is sent, just the header and the end of file, whereas calling
    // sendDumpData directly with size 0 sends one empty packet.
    if (size > 0 && ! sendDumpData (data, size))
        return false;
    return sendEndOfFile();
}

bool MidiDevice::requestWithTimeout (const std::string& name, std::vector<uint8_t>& out, double timeoutMs)
{
    setTimeout (timeoutMs);
    const bool ok = sendDumpRequest (name);

    std::lock_guard<std::mutex> lock (replyLock);
    // The caller's vector is replaced either way: by the reply on success, or emptied on failure,
    // so no partial reply gets out.
    if (ok)
        out = std::move (replyBuffer);
    else
        out.clear();
    // A moved-from vector has no specified content, and parseSysEx tests whether this one is
    // empty.
    replyBuffer.clear();
    return ok;
}

void MidiDevice::parseSysEx (const uint8_t* bytes, size_t size)
{
    using Kind = SysEx::BoardMessage::Kind;
    auto message = SysEx::parseBoardMessage (bytes, size);
    if (message.kind == Kind::ignored)
        return;

    bool report = false;
    {
        std::lock_guard<std::mutex> lock (replyLock);
        switch (message.kind)
        {
            case Kind::ack:
                if (awaiting == Awaiting::ack)
                {
                    // An ack for another packet counts as a refusal: while packet 2 is pending, an
                    // ack for 1 makes the send fail at once instead of running into the timeout.
                    if (message.packetNumber == packetNumber)
                        ack = true;
                    else
                        nak = true;
                }
                break;

            case Kind::nak:
                if (awaiting != Awaiting::nothing)
                    nak = true;
                break;

            case Kind::endOfFile:
                if (awaiting == Awaiting::reply)
                    endOfFile = true;
                break;

            case Kind::dumpHeader:
                report = true;
                break;

            case Kind::dataPacket:
                if (awaiting != Awaiting::reply)
                    break;
                // Packets must arrive in sequence, starting at 0. If 1 comes first, the request
                // fails rather than returning data with a gap.
                if (message.packetNumber != packetNumber)
                {
                    nak = true;
                    break;
                }
                packetNumber = SysEx::nextPacketNumber (packetNumber);
                if (replyBuffer.empty())
                    replyBuffer = std::move (message.payload);
                else
                    report = true;
                break;

            case Kind::ignored:
                break;
        }
    }
    replyChanged.notify_all();

    // Called after replyLock is released, so that handling a report may use methods that take the
    // lock. It runs on the thread that delivered the message, where waiting for another reply
    // could hold up that very reply.
    if (report)
        handleDeviceReport (message.payload);
}

void MidiDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    parseSysEx (message.getRawData(), static_cast<size_t> (message.getRawDataSize()));
}

void MidiDevice::handleDeviceReport (const std::vector<uint8_t>&) {}

} // namespace Zelo::Vemo::HW

#pragma once

// The one observer mechanism of the system: a small signal/slot template.
//
// A signal owns a list of slots (std::function). connect() appends a slot and
// returns a connection that can later empty it again; emitting calls a copy of
// the slot list so that slots may connect or disconnect while it runs. No
// operation takes a lock: connect, disconnect, emit and destruction of one
// signal must not overlap.

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace nod
{

struct singlethread_policy
{
    struct mutex_type
    {
        void lock() {}
        void unlock() {}
    };
    static void yield_thread() {}
};

namespace detail
{
struct disconnector
{
    virtual ~disconnector() = default;
    virtual void operator() (std::size_t index) const = 0;
};
} // namespace detail

class connection
{
public:
    connection() noexcept = default;
    connection (std::weak_ptr<detail::disconnector> handle, std::size_t index) noexcept
        : disconnector_ (std::move (handle)), index_ (index)
    {
    }

    connection (const connection&) = delete;
    connection& operator= (const connection&) = delete;

    connection (connection&& other) noexcept
        : disconnector_ (std::move (other.disconnector_)), index_ (other.index_)
    {
        other.disconnector_.reset();
    }

    connection& operator= (connection&& other) noexcept
    {
        disconnector_ = std::move (other.disconnector_);
        index_ = other.index_;
        other.disconnector_.reset();
        return *this;
    }

    // Dropping a connection leaves its slot connected.
    ~connection() = default;

    void disconnect()
    {
        if (auto d = disconnector_.lock())
            (*d) (index_);
        disconnector_.reset();
    }

    bool connected() const noexcept { return ! disconnector_.expired(); }

private:
    std::weak_ptr<detail::disconnector> disconnector_;
    std::size_t index_ = 0;
};

class scoped_connection
{
public:
    scoped_connection() noexcept = default;
    scoped_connection (connection&& c) noexcept : connection_ (std::move (c)) {}

    scoped_connection (const scoped_connection&) = delete;
    scoped_connection& operator= (const scoped_connection&) = delete;

    scoped_connection (scoped_connection&& other) noexcept : connection_ (std::move (other.connection_)) {}

    scoped_connection& operator= (scoped_connection&& other) noexcept
    {
        if (this != &other)
        {
            connection_.disconnect();
            connection_ = std::move (other.connection_);
        }
        return *this;
    }

    scoped_connection& operator= (connection&& c) noexcept
    {
        connection_.disconnect();
        connection_ = std::move (c);
        return *this;
    }

    ~scoped_connection() { connection_.disconnect(); }

    void disconnect() { connection_.disconnect(); }
    bool connected() const noexcept { return connection_.connected(); }

private:
    connection connection_;
};

namespace detail
{
// Value arguments reach the slots as const references (each std::function then
// takes its own copy); a non-const reference is one object shared by all slots,
// so that a slot can answer the emitter.
template <typename T>
using emit_arg_t = std::conditional_t<std::is_lvalue_reference_v<T>
                                          && ! std::is_const_v<std::remove_reference_t<T>>,
                                      T,
                                      const std::remove_reference_t<T>&>;
} // namespace detail

template <typename P, typename Signature>
class signal_type;

template <typename P, typename... Args>
class signal_type<P, void (Args...)>
{
public:
    using slot_type = std::function<void (Args...)>;
    using mutex_type = typename P::mutex_type;

    signal_type() = default;
    signal_type (const signal_type&) = delete;
    signal_type& operator= (const signal_type&) = delete;
    signal_type (signal_type&&) = delete;
    signal_type& operator= (signal_type&&) = delete;

    ~signal_type()
    {
        std::weak_ptr<detail::disconnector> weak = sharedDisconnector_;
        sharedDisconnector_.reset();

        // Wait until no connection::disconnect is running on this signal.
        while (weak.lock() != nullptr)
            P::yield_thread();
    }

    template <typename F>
    connection connect (F&& callable)
    {
        slots_.emplace_back (std::forward<F> (callable));

        if (sharedDisconnector_ == nullptr)
        {
            disconnector_.signal = this;
            sharedDisconnector_ = std::shared_ptr<detail::disconnector> (&disconnector_, [] (detail::disconnector*) {});
        }

        ++slotCount_;
        return connection (sharedDisconnector_, slots_.size() - 1);
    }

    void operator() (detail::emit_arg_t<Args>... args) const
    {
        const auto count = slots_.size();
        if (count == 0)
            return;

        // Copy the slot list first: a slot may connect or disconnect during the
        // emit. Up to inlineSlots entries are copied into a buffer on the stack,
        // so an emit to a few small callables allocates nothing.
        if (count <= inlineSlots)
        {
            alignas (slot_type) unsigned char storage[inlineSlots * sizeof (slot_type)];
            auto* copies = reinterpret_cast<slot_type*> (storage);
            std::size_t made = 0;

            struct Destroyer
            {
                slot_type* first;
                std::size_t& made;
                ~Destroyer()
                {
                    for (std::size_t i = 0; i < made; ++i)
                        first[i].~slot_type();
                }
            } destroyer { copies, made };

            for (; made < count; ++made)
                new (copies + made) slot_type (slots_[made]);

            for (std::size_t i = 0; i < count; ++i)
                if (copies[i])
                    copies[i] (args...);
        }
        else
        {
            const std::vector<slot_type> copies (slots_);
            for (const auto& slot : copies)
                if (slot)
                    slot (args...);
        }
    }

    void emit (detail::emit_arg_t<Args>... args) const { (*this) (args...); }

    std::size_t slot_count() const noexcept { return slotCount_; }

private:
    static constexpr std::size_t inlineSlots = 4;

    struct disconnector_impl : detail::disconnector
    {
        void operator() (std::size_t index) const override
        {
            if (signal != nullptr)
                signal->disconnect (index);
        }

        signal_type* signal = nullptr;
    };

    void disconnect (std::size_t index)
    {
        if (index >= slots_.size())
            return;

        if (slots_[index])
            --slotCount_;

        slots_[index] = nullptr;

        // Only a run of empty entries at the end is removed, so live slots keep
        // their index.
        while (! slots_.empty() && ! slots_.back())
            slots_.pop_back();
    }

    mutex_type mutex_;
    std::vector<slot_type> slots_;
    std::size_t slotCount_ = 0;
    disconnector_impl disconnector_;
    std::shared_ptr<detail::disconnector> sharedDisconnector_;
};

template <typename Signature>
using signal = signal_type<singlethread_policy, Signature>;

} // namespace nod

#pragma once

#include <stop_token>

namespace tessarin {

// A stop that fires when either of two others does: the caller's and the owning service's.
class LinkedStop {
public:
    LinkedStop(std::stop_token first, std::stop_token second)
        : m_first(std::move(first), Forward{&m_source}), m_second(std::move(second), Forward{&m_source})
    {
    }
    LinkedStop(const LinkedStop&) = delete;
    LinkedStop& operator=(const LinkedStop&) = delete;

    std::stop_token token() const { return m_source.get_token(); }

private:
    struct Forward {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };
    std::stop_source m_source;
    std::stop_callback<Forward> m_first;
    std::stop_callback<Forward> m_second;
};

} // namespace tessarin

// Captures what the runtime prints and answers its prompts from a list, for one test at a time.
#pragma once

#include <deque>
#include <string>
#include "acstandin.h"

namespace kvrttest {

class Console {
public:
    Console()
    {
        kvstandin::setPrintSink(&Console::sink, this);
        kvstandin::setInputSource(&Console::source, this);
    }
    ~Console()
    {
        kvstandin::setPrintSink(nullptr, nullptr);
        kvstandin::setInputSource(nullptr, nullptr);
    }
    std::wstring printed;
    std::deque<std::wstring> answers; // an empty list answers RTCAN

private:
    static void sink(const wchar_t* text, void* context) { static_cast<Console*>(context)->printed += text; }
    static int source(const wchar_t*, bool, wchar_t* answer, size_t length, void* context)
    {
        auto* self = static_cast<Console*>(context);
        if (self->answers.empty()) return RTCAN;
        std::wstring next = self->answers.front().substr(0, length - 1);
        self->answers.pop_front();
        wmemcpy(answer, next.c_str(), next.size() + 1);
        return RTNORM;
    }
};

} // namespace kvrttest

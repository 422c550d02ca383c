// Helpers of the value-model tests.
#pragma once

#include "rb.h"
#include "numtext.h"
#include "rbprivate.h"
#include "rbutil.h"
#include <memory>
#include <string>
#include <vector>

// Owns a chain for the length of a test.
struct Chain {
    resbuf* rb = nullptr;
    Chain() = default;
    explicit Chain(resbuf* chain) : rb(chain) {}
    ~Chain() { iads_relrb(rb); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    resbuf* operator->() const { return rb; }
    operator resbuf*() const { return rb; }
};

// A real as sprintreal writes it (-1: its shortest exact form).
inline std::string real(double value, int precision = -1)
{
    char t[kvnum::kRealRoom];
    int n = sprintreal(t, value, precision, nullptr);
    return std::string(t, n);
}

// The type codes of a chain, in order ("void runs" as 5058).
inline std::vector<int> types(const resbuf* rb)
{
    std::vector<int> t;
    for (; rb; rb = rb->next)
        t.push_back(rb->type);
    return t;
}

// Chain from a list of type codes of no value (voids) and (5058, count) / (5010, value) pairs.
inline resbuf* voidsChain(std::initializer_list<std::pair<int, int>> items)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (auto [type, value] : items) {
        *tail = iads_newrb(static_cast<short>(type));
        (*tail)->value.i32 = value;
        tail = &(*tail)->next;
    }
    return head;
}

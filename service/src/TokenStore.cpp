/*
 * Keeps a bounded map from issued session tokens to guest user ids and mirrors it in a line file,
 * so a restart keeps the tokens. load replays the file through remember, which evicts the oldest
 * entries past capacity, and it moves the next user number above the highest numeric id it sees.
 * issue then appends one line, or rewrites the whole file once the store is full, so that evicted
 * tokens also leave the file. m_order and m_userByToken hold the same tokens, with m_order in
 * insertion order.
 */
#include "TokenStore.h"

#include "Crypto.h"

#include <cstdio>
#include <fstream>
#include <sstream>

TokenStore::TokenStore(std::string filePath, std::size_t capacity)
    : m_filePath(std::move(filePath)), m_capacity(capacity == 0 ? 1 : capacity)
{}

bool TokenStore::load(std::string* error)
{
    if (m_filePath.empty())
        return true;
    std::ifstream in(m_filePath);
    if (!in)
        return true; // no file yet: nothing issued
    std::size_t linesRead = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++linesRead;
        std::istringstream fields(line);
        GuestIdentity identity;
        // Only the first two whitespace-separated fields are read, and anything after them on the
        // line is ignored.
        if (!(fields >> identity.token >> identity.userid))
            continue; // a torn last line after a crash is skipped, not fatal
        remember(identity);
        try {
            const std::uint64_t number = std::stoull(identity.userid);
            // For example, the ids "100001" and "100007" leave m_nextUser at 100008, and ids below
            // the starting value never lower it.
            if (number >= m_nextUser)
                m_nextUser = number + 1;
        } catch (...) {
            // user ids of another form do not take part in the numbering
        }
    }
    if (in.bad()) {
        if (error)
            *error = "cannot read " + m_filePath;
        return false;
    }
    // More lines than remembered entries: compact the file so it does not grow without end.
    if (linesRead > m_order.size() && !rewrite()) {
        if (error)
            *error = "cannot write " + m_filePath;
        return false;
    }
    return true;
}

std::optional<GuestIdentity> TokenStore::issue()
{
    GuestIdentity identity;
    identity.token = Crypto::randomHex(16);
    if (identity.token.empty())
        return std::nullopt;
    identity.userid = std::to_string(m_nextUser++);
    // Fullness is measured before remember evicts anything. A full store rewrites the file so the
    // evicted token disappears from it; otherwise a single line is appended.
    const bool full = m_order.size() >= m_capacity;
    remember(identity);
    // When the write fails, the identity stays remembered in memory and its user number is already
    // used up.
    if (!(full ? rewrite() : append(identity)))
        return std::nullopt;
    return identity;
}

std::optional<std::string> TokenStore::userFor(std::string_view token) const
{
    const auto found = m_userByToken.find(std::string(token));
    if (found == m_userByToken.end())
        return std::nullopt;
    return found->second;
}

void TokenStore::remember(const GuestIdentity& identity)
{
    // A token already present keeps its first user id, and a repeat does not change its place in
    // the eviction order.
    if (m_userByToken.count(identity.token))
        return;
    m_userByToken.emplace(identity.token, identity.userid);
    m_order.push_back(identity);
    while (m_order.size() > m_capacity) {
        m_userByToken.erase(m_order.front().token);
        m_order.pop_front();
    }
}

bool TokenStore::append(const GuestIdentity& identity) const
{
    if (m_filePath.empty())
        return true;
    std::ofstream out(m_filePath, std::ios::app);
    out << identity.token << ' ' << identity.userid << '\n';
    return static_cast<bool>(out.flush());
}

bool TokenStore::rewrite() const
{
    if (m_filePath.empty())
        return true;
    // Writing to a separate file and then renaming it leaves the old file intact if the write
    // stops part-way.
    const std::string temporary = m_filePath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const GuestIdentity& identity : m_order)
            out << identity.token << ' ' << identity.userid << '\n';
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), m_filePath.c_str()) == 0;
}

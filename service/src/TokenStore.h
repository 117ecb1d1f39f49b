#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct GuestIdentity
{
    std::string token;
    std::string userid;
};

// The session tokens this service has issued. Kept in a file of the state folder (one
// "token userid" line each) so that a restarted service still knows the clients' cookies.
class TokenStore
{
public:
    // An empty path keeps the tokens in memory only.
    explicit TokenStore(std::string filePath = {}, std::size_t capacity = 10000);

    // Reads the file when it exists; false with a reason when it exists but cannot be read.
    bool load(std::string* error);

    // A fresh guest identity, remembered (and written to the file); nullopt when no random
    // bytes could be had or the file cannot be written.
    std::optional<GuestIdentity> issue();

    // The user id a token was issued to.
    std::optional<std::string> userFor(std::string_view token) const;

    std::size_t size() const { return m_order.size(); }

private:
    void remember(const GuestIdentity& identity);
    bool append(const GuestIdentity& identity) const;
    bool rewrite() const;

    std::string m_filePath;
    std::size_t m_capacity;
    std::unordered_map<std::string, std::string> m_userByToken;
    std::deque<GuestIdentity> m_order;
    std::uint64_t m_nextUser = 100001;
};

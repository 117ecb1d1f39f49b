#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes a zip archive whose entries are encrypted with the traditional PKWARE scheme (the one
// QuaZip and minizip read with a password). Deflated when that is smaller, stored otherwise.
// Times and encryption headers are fixed, so the same entries give the same bytes.
class ZipWriter
{
public:
    explicit ZipWriter(std::string password);

    void add(const std::string& name, const std::string& data);
    bool write(const std::filesystem::path& path, std::string* error) const;

private:
    struct Entry
    {
        std::string name;
        std::string data;
    };

    std::string m_password;
    std::vector<Entry> m_entries;
};

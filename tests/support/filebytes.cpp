/*
 * Copies a string to a file and a file to a string through binary streams, so that zero bytes and
 * line ends come through unchanged.
 */
#include "support/filebytes.h"

#include <fstream>
#include <sstream>

namespace testsupport {

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace testsupport

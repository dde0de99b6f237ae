#pragma once

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/Request.h"

namespace tessarin::testserver {

// The identifier in path parameter `index`, in lower case; 400 when it is not one.
inline QString pathId(const Request& request, qsizetype index)
{
    const auto parsed = JsonReader::parseId(request.args.value(index));
    if (!parsed)
        throw ApiError::badRequest(QStringLiteral("path holds an invalid identifier"));
    return *parsed;
}

} // namespace tessarin::testserver

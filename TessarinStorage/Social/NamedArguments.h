#pragma once

#include "TessarinStorage/Database/Statement.h"

#include <sqlite3.h>

namespace tessarin {

// Binds `value` to every use of the named parameter `name` (":me") in `statement`.
template <typename T>
void bindNamed(Statement& statement, const char* name, const T& value)
{
    if (const int index = sqlite3_bind_parameter_index(statement.handle(), name); index > 0)
        statement.bind(index, value);
}

} // namespace tessarin

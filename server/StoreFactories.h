#pragma once
#include <memory>
#include <string>

#include "Store.h"

namespace farmd {

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections);

}  // namespace farmd

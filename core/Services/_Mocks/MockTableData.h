#pragma once

#include "core/Services/ReportServices/TableProtocols.h"

#include <memory>

namespace quarn {

// Sample table data for previews: "Mock Plugin" with the four sample rows and
// no headers. Selecting does nothing: the selection stays as it is.
class MockTableData final : public TableDataType {
public:
    MockTableData();

    // One shared instance, made on first use.
    static const std::shared_ptr<MockTableData>& mock();

    bool reloadTable() const { return reloadTable_.get(); }
    void setReloadTable(bool reload) { reloadTable_.set(*this, reload); }

    void toggleSelectAll(bool updateDB) override;
    void toggleSingleRow(const std::string& rowID) override;
    void selectAll(bool select, bool updateDB) override;

private:
    Published<bool> reloadTable_{false};
};

} // namespace quarn

/*
 * Holds the main menu and the tool bar as static tables from which Tfform1 builds its menus,
 * applies rights and opens windows. A menu entry names its parent, its own name and caption, and,
 * for items that open a window, the open mode, window class and window caption. Entries opened by
 * component add the object name and the window kind. A caption of "-" makes a separator. A tool
 * button entry gives a name, a caption, the menu item it triggers and a standard style icon.
 * findMenuEntry searches the menu table by name.
 */
#include "menu_table.h"

namespace vorn {
namespace {
// One-letter aliases keep the rows short: C opens by window class, P by window caption, and N by
// object name (the component name in the row). X marks an item that opens nothing.
constexpr OpenBy C = OpenBy::ClassName;
constexpr OpenBy P = OpenBy::Caption;
constexpr OpenBy N = OpenBy::Component;
constexpr OpenBy X = OpenBy::None;
// Kinds read by openByComponent: Modal windows run application-modal, Plain ones open as separate
// top-level windows, and the rest go into the frame's MDI area.
constexpr WindowKind Mdi = WindowKind::MdiChild;
constexpr WindowKind Modal = WindowKind::Modal;
constexpr WindowKind Plain = WindowKind::Plain;
} // namespace

// Built once on the first call and never changed, so pointers into it stay valid for the program's
// life. A parent must come before its children because buildMenu looks parents up as it goes.
// Names are matched without case elsewhere, so two names differing only in case would share one
// action.
const std::vector<MenuEntry>& mainMenuEntries() {
    static const std::vector<MenuEntry> entries = {
        {nullptr, "N55", "入库出库"},
        {"N55", "sjlr_ruku", "入库", false, C, "TForm3", "入库"},
        {"N55", "N_SJCX_RUKU", "入库记录查询", false, P, "TFORM_SJCX_RUKU", "入库数据查询"},
        {"N55", "N19", "调入", true},
        {"N55", "N10", "-"},
        {"N55", "sjlr_chuku", "出库", false, C, "TFormchukuS", "出库单"},
        {"N55", "NCKPR", "出库记录查询", false, P, "TFORM_SJCX_CHUKU", "出库数据查询"},
        {"N55", "N21", "调出", true},
        {"N55", "N7", "-"},
        {"N55", "MPLKC", "库存查询", false, C, "TFORMplkc", "批量库存查询"},
        {"N55", "jbsjcx_danjia", "单价查询", false, C, "Tformjgcx", "价格查询"},
        {"N55", "N29", "购货单位特定单价修改", false, N, "Tform_dwdj", "购货单位特定单价修改", "form_dwdj"},
        {"N55", "N12", "库存明细帐", false, C, "Tformkcmx", "库存明细帐"},

        {nullptr, "N57", "应收应付"},
        {"N57", "NQCYSK", "期初应收款", false, P, "TFORM_YSKLR", "期初应收款录入修改"},
        {"N57", "N50", "期初应收款修改", true},
        {"N57", "sjlr_shoukuan", "收款", false, P, "TFORM_SHOUKUAN", "回收货款"},
        {"N57", "NSKXG", "收款记录修改", true, P, "TForm_shoukuan_xg", "修改收款记录"},
        {"N57", "NYSKCX", "应收款查询", false, N, "TFORM_ysk_cx", "应收款查询", "form_ysk_cx"},
        {"N57", "N51", "收款情况查询", false, P, "TFORM_SJCX_sk", "收款情况查询"},
        {"N57", "N3", "-"},
        {"N57", "N8", "期初应付款", false, P, "TFORM_QCYFK", "期初应付款录入修改"},
        {"N57", "N4", "付款", false, P, "TFORM_FUKUAN", "付款"},
        {"N57", "N11", "付款查询", false, P, "TForm_fukuan_xg", "付款记录查询"},
        {"N57", "nyfkcx", "应付款明细帐", true, P, "Tvorn_yfkmx", "应付款明细"},
        {"N57", "N47", "应付款情况汇总", false, N, "Tform_rukufukuan", "应付款情况汇总", "form_rukufukuan"},
        {"N57", "N20", "应付款查询", false, P, "TFORM_YFK_CX", "应付款查询"},

        {nullptr, "SJCSH", "初始化"},
        {"SJCSH", "N1", "库存盘点", true},
        {"N1", "N52", "盘点数据录入", false, N, "Tformyue", "盘点库存录入", "formyue"},
        {"N1", "N2", "盘点库存修改", false, P, "TFORM_SJxg_YUE", "盘点库存数据修改"},
        {"N1", "NSJCX_YUE", "盘点库存查询", false, P, "TFORM_SJCX_YUE", "盘点库存查询"},
        {"N1", "N53", "盘点数据分析", false, N, "Tform_pdfx", "盘点库存分析", "form_pdfx"},
        {"SJCSH", "N38", "-"},
        {"SJCSH", "N27", "供货单位", false, N, "Tformrukudanwei", "入库单位维护", "formrukudanwei", Plain},
        {"SJCSH", "N28", "购货单位", false, N, "Tformchukudanwei", "购领单位维护", "formchukudanwei", Modal},
        {"SJCSH", "N39", "-"},
        {"SJCSH", "sjcsh_mc", "货物名称", false, N, "Tformmczj", "货物名称维护", "formmczj", Modal},
        {"SJCSH", "N18", "货物名称批量归类", false, C, "TFORMplmcgl", "批量名称归类"},
        {"SJCSH", "N41", "-"},
        {"SJCSH", "N5", "货位名称维护", false, N, "Tformhwmc", "货位名称维护", "formhwmc"},
        {"SJCSH", "N30", "-"},
        {"SJCSH", "nmcfl", "名称分类", false, N, "Tform_mcfl", "名称分类", "form_mcfl"},
        {"SJCSH", "N45", "-"},
        {"SJCSH", "N46", "出库单号分配", false, N, "Tformchukudanhao", "出库单号分配", "formchukudanhao"},
        {"SJCSH", "N49", "入库单号分配", false, N, "Tformrukudanhao", "入库单号分配", "formrukudanhao"},
        {"SJCSH", "N17", "个性设置"},
        {"N17", "AAAAAA1", "更换背景图片", false, C, "Tform_xtzm", "系统桌面"},
        {"N17", "NIMGSELECT", "汉字输入选择", false, P, "TFORMIME", "汉字输入法选择"},
        {"N17", "PASS", "系统口令设置", false, P, "TPASSWORDED", "口令修改"},

        {nullptr, "nfxcx", "数据分析"},
        {"nfxcx", "N16", "库存分析", false, P, "Tformfxcx1", "库存分析"},
        {"nfxcx", "NLRFX", "利润分析", false, P, "TFORM_lrCX", "利润查询"},
        {"nfxcx", "N37", "低于成本价销售清单", false, P, "TFORM_FXCX_CB", "低于成本价销售清单"},

        {nullptr, "XTWH", "系统维护"},
        {"XTWH", "N24", "操作员维护", false, P, "TFORMCZY", "操作员修改"},
        {"XTWH", "N56", "操作员权限维护", false, C, "Tformczyqx", "操作员权限"},
        {"XTWH", "N44", "-"},
        {"XTWH", "N13", "-"},
        {"XTWH", "NXX", "选项", false, P, "TFORM_XX", "选项设置"},
        {"XTWH", "N9", "-", true},
        {"XTWH", "NSJQC", "数据清除", true},
        {"XTWH", "N43", "数据结转", true},
        {"XTWH", "N6", "数据导出", true, N, "Tformvorn_sjdc", "数据导出", "formvorn_sjdc"},
        {"XTWH", "N33", "数据导入", true, N, "Tformvorn_sjdr", "数据导入", "formvorn_sjdr", Mdi, true},

        {nullptr, "nbangzhu", "帮助"},
        {"nbangzhu", "N14", "帮助"},
        {"nbangzhu", "NGUANYU", "关于本系统"},
    };
    return entries;
}

// A linear, case-insensitive search that returns the first entry with that name; the names in the
// table are ASCII, so QLatin1String reads them as written.
const MenuEntry* findMenuEntry(const QString& name) {
    for (const MenuEntry& e : mainMenuEntries())
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return &e;
    // Callers treat null as an unknown item and do nothing.
    return nullptr;
}

// Order here is the order on the tool bar. menuItem must name a menu entry, in any case, for the
// button to follow it. A null menuItem marks the two buttons that start a new login or close the
// main window.
const std::vector<ToolButtonEntry>& toolButtonEntries() {
    static const std::vector<ToolButtonEntry> buttons = {
        {"ToolButton1", "入库", "sjlr_ruku", QStyle::SP_ArrowDown},
        {"ToolButton2", "出库", "sjlr_chuku", QStyle::SP_ArrowUp},
        {"ToolButton3", "单价查询", "jbsjcx_danjia", QStyle::SP_FileDialogContentsView},
        {"ToolButton4", "库存查询", "MPLKC", QStyle::SP_FileDialogDetailedView},
        {"ToolButton5", "货物名称", "sjcsh_mc", QStyle::SP_DirIcon},
        {"ToolButton12", "重新登录", nullptr, QStyle::SP_BrowserReload},
        {"ToolButton6", "退出", nullptr, QStyle::SP_DialogCloseButton},
    };
    return buttons;
}

} // namespace vorn

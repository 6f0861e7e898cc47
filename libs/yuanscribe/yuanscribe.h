#pragma once
// An amount as Chinese upper-case money text, as written on receipts and invoices.
//
// Rules:
// - The amount is rounded to fen (0.01) half away from zero, on its shortest decimal form, so 1.005
//   counts as 1.01 although its binary value lies just below.
// - Digits 零壹贰叁肆伍陆柒捌玖; units 拾佰仟 within a group of four digits, groups 万 and 亿
//   (10^12 is 壹万亿). 拾 always has its digit: 16 is 壹拾陆.
// - One 零 stands for any run of zero digits between two non-zero digits, also across a group
//   (100100 壹拾万零壹佰, 20000001 贰仟万零壹, 2308830 贰佰叁拾万零捌仟捌佰叁拾); zeros at the end of
//   the yuan part are not written.
// - The yuan part ends in 元 and is left out when it is 0 (0.05 伍分). Then 角 and 分: a missing 分
//   is closed by 整 (10.5 壹拾元伍角整, 16 壹拾陆元整); a missing 角 between 元 and 分 is 零
//   (1005.08 壹仟零伍元零捌分).
// - 0, and any amount that rounds to 0, is 零元整. A negative amount starts with 负.
// - Amounts of 10^16 or more, infinities and NaN give an empty text.
#include <QString>

namespace yuanscribe {

QString moneyText(double amount);

} // namespace yuanscribe

extern "C" {
// moneyText() as zero-terminated UTF-8; the text stays valid until the calling thread's next call.
const char* MoneyConvert(double amount);
}

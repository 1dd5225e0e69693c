// The login answer (password and WeChat QR login); ret_data is read as a dictionary.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"

#include <QJsonValue>

#include <optional>

struct KRLoginModel : KRBaseModel
{
    std::optional<QJsonValue> ret_data;

    static const JsonFields<KRLoginModel> &jsonFields()
    {
        static const auto fields =
            KRBaseModel::envelopeFields<KRLoginModel>().add("ret_data", &KRLoginModel::ret_data);
        return fields;
    }
};

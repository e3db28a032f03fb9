// TEnum<T>: names, descriptions and ordinals of an enumeration from one table per type.
#pragma once
#include "Framework/functions/FuncoesTexto.h"
#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

#include <iterator>

// What TEnum<T> knows of an enumeration: its identifiers in ordinal order (0, 1, 2, …)
// and, optionally, one description per value. Specialise next to the enumeration:
//
//   template <> struct TEnumInfo<TCor>
//   {
//       static constexpr const char* Nomes[] = {"coAzul", "coVerde"};
//       static constexpr const char* Descricoes[] = {"Azul", "Verde"}; // optional, UTF-8
//   };
template <class T>
struct TEnumInfo;

// Conversions between an enumeration's values, identifiers, ordinals and descriptions.
// Identifiers compare without letter case; descriptions with ComparaSemAcento.
template <class T>
class TEnum
{
public:
    TEnum() = delete;

    static void GetEnumList(QStringList& Lista, bool ComDescricao)
    {
        Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetEnumList"), [&] {
            for (int i = 0; i < Count(); ++i)
                Lista.append(ComDescricao ? Descricao(i) : Nome(i).trimmed());
            return 0;
        });
    }

    // The value with that identifier; the first value when none has it.
    static T GetEnum(const QString& Nome)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetEnum"), [&] {
            const int i = IndexOf(Nome);
            return static_cast<T>(i < 0 ? 0 : i);
        });
    }

    static T GetEnum(int Indice)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnum<T>.GetEnum(const pIndex: integer): T"), [&] {
            return static_cast<T>(IndexOf(Nome(Checked(Indice))));
        });
    }

    static QString GetEnumString(T Valor)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetEnumString(const pEnum: T)"),
                     [&] { return Nome(Checked(static_cast<int>(Valor))); });
    }

    static QString GetEnumString(int Indice)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetEnumString(const pIndex: integer)"),
                     [&] { return Nome(Checked(Indice)).trimmed(); });
    }

    // The ordinal of the value with that identifier; -1 when none has it.
    static int GetEnumIndex(const QString& Nome)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetIndex(const pEnum: string)"),
                     [&] { return IndexOf(Nome); });
    }

    static int GetEnumIndex(T Valor)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnumHelper<T>.GetIndex(const pEnum: T)"),
                     [&] { return Checked(static_cast<int>(Valor)); });
    }

    static QString GetEnumDesc(T Valor)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnum<T>.GetEnumDesc(const pEnum: T)"),
                     [&] { return Descricao(static_cast<int>(Valor)); });
    }

    // Empty when the type has no description for that ordinal.
    static QString GetEnumDesc(int Indice)
    {
        return Guard(QStringLiteral("ZEQ.Dados.TEnum<T>.GetEnumDesc(const pIndex: integer)"),
                     [&] { return Descricao(Indice); });
    }

    // The first value whose description matches; Padrao (and EhInvalido True) otherwise.
    static T GetEnumByDesc(const QString& Descricao_, T Padrao, bool& EhInvalido)
    {
        for (int i = 0; i < Count(); ++i) {
            if (ComparaSemAcento(Descricao(i), Descricao_)) {
                EhInvalido = false;
                return static_cast<T>(i);
            }
        }
        EhInvalido = true;
        return Padrao;
    }

    static T GetEnumByDesc(const QString& Descricao_, T Padrao)
    {
        bool invalido = false;
        return GetEnumByDesc(Descricao_, Padrao, invalido);
    }

private:
    static constexpr int Count() { return static_cast<int>(std::size(TEnumInfo<T>::Nomes)); }

    static QString Nome(int i) { return QString::fromUtf8(TEnumInfo<T>::Nomes[i]); }

    static QString Descricao(int i)
    {
        if constexpr (requires { TEnumInfo<T>::Descricoes; }) {
            if (i >= 0 && i < static_cast<int>(std::size(TEnumInfo<T>::Descricoes)))
                return QString::fromUtf8(TEnumInfo<T>::Descricoes[i]);
        }
        return QString();
    }

    static int IndexOf(const QString& nome)
    {
        for (int i = 0; i < Count(); ++i)
            if (Nome(i).compare(nome, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    static int Checked(int i)
    {
        if (i < 0 || i >= Count())
            throw EArgumentException(QStringLiteral("Ordinal %1 fora da enumeração (0 a %2)").arg(i).arg(Count() - 1));
        return i;
    }

    template <class F>
    static auto Guard(const QString& assinatura, F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (const Exception& e) {
            throw Exception(assinatura + QStringLiteral("\r\r") + e.Message());
        } catch (const std::exception& e) {
            throw Exception(assinatura + QStringLiteral("\r\r") + QString::fromUtf8(e.what()));
        }
    }
};

// Screens grabbed to PNG for a look by eye: written only when ZEQ_SHOT_DIR names a folder.
#pragma once
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

inline void SalvaTela(QWidget& tela, const QString& nome)
{
    const QPixmap imagem = tela.grab();
    EXPECT_FALSE(imagem.isNull()) << nome.toStdString();
    const QString dir = qEnvironmentVariable("ZEQ_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(imagem.save(dir + QLatin1Char('/') + nome + QStringLiteral(".png"))) << nome.toStdString();
}

} // namespace testsupport
